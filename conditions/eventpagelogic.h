// What the pages of the event actions editor show and store, and the latch rule of their
// choice buttons ("0" ... "9", "E"), by which a second click on a button empties its row.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "conditiontables.h"

namespace velmora {

// A page's rows "Event 1" ... "Event 5" are the action's BQ_EVENT_SLOTS; the choice "E" is
// BQ_EVENT_EXTERNAL.
inline constexpr int kChoicesPerRow = 11;   // "0" ... "9", "E"
inline constexpr int kNoiseEventRows = 4;   // the noise page's "Event 1" ... "Event 4"

enum class ConditionChoice { And, Or, Sequential };

// Tab labels in tab order, which is also the action index: "Monitor Start", "Monitor Stop",
// "Qualify", "Noise", "Highlight".
extern const std::array<const char *, BQ_EVENT_ACTIONS> kEventActionTabLabels;

// One latch per choice button, all clear when a page is created. A click on a button first
// checks it and unchecks the rest of its row (the radio group's work), then sets it to the
// opposite of its latch and inverts the latch. The latch belongs to the button: choosing
// another button of the row does not clear it.
class ChoiceLatches {
public:
    explicit ChoiceLatches(int rows) : latches_(static_cast<std::size_t>(rows * kChoicesPerRow)) {}

    // A click on `choice` (0..10) of `row` (0-based): the row's checked choice afterwards,
    // `choice` or BQ_EVENT_EMPTY.
    int click(int row, int choice);

private:
    std::vector<bool> latches_;
};

// A page for Monitor Start, Monitor Stop, Qualify or Highlight.
struct EventPageControls {
    bool enable = false;
    ConditionChoice condition = ConditionChoice::Or;
    // Qualify and Highlight: only "OR" may be chosen; "AND" and "Sequential" are disabled.
    bool andEnabled = true;
    bool sequentialEnabled = true;
    // The checked choice of each row: a trigger condition, BQ_EVENT_EXTERNAL or BQ_EVENT_EMPTY.
    std::array<int, BQ_EVENT_SLOTS> rows{BQ_EVENT_EMPTY, BQ_EVENT_EMPTY, BQ_EVENT_EMPTY,
                                         BQ_EVENT_EMPTY, BQ_EVENT_EMPTY};
};

// The noise page: "Sequential" checked, "AND" and "OR" disabled, "N" always checked.
struct NoiseEventPageControls {
    bool enable = false;
    std::array<int, kNoiseEventRows> rows{BQ_EVENT_EMPTY, BQ_EVENT_EMPTY, BQ_EVENT_EMPTY,
                                          BQ_EVENT_EMPTY};
};

// The checked choice a stored event shows: a trigger condition or BQ_EVENT_EXTERNAL, or
// BQ_EVENT_EMPTY for any other value.
int EventChoice(std::int32_t event);

class EventPageLogic {
public:
    explicit EventPageLogic(EventActionTable &table) : table_(table), latches_(BQ_EVENT_SLOTS) {}

    // Remembers `index` (0, 1, 2 or 4) and a working copy of its entry. A condition other
    // than AND or OR shows as "Sequential"; Qualify and Highlight always show "OR".
    EventPageControls loadAction(int index);
    // A click on a choice button: the row's checked choice afterwards.
    int clickChoice(int row, int choice) { return latches_.click(row, choice); }
    // enable, condition and the five events (the first checked choice of each row, or -1)
    // into the working copy, which then replaces the entry. The library's working words keep
    // their values.
    void storeAction(const EventPageControls &controls);

    int index() const { return index_; }

private:
    EventActionTable &table_;
    ChoiceLatches latches_;
    int index_ = 0;
    EventAction working_{};
};

class NoiseEventPageLogic {
public:
    explicit NoiseEventPageLogic(EventActionTable &table)
        : table_(table), latches_(kNoiseEventRows) {}

    // The noise action (index 3); `event`[4] is not shown.
    NoiseEventPageControls loadAction(int index = BQ_ACTION_NOISE);
    int clickChoice(int row, int choice) { return latches_.click(row, choice); }
    // condition is always 2 (Sequential) and `event`[4] always 0.
    void storeAction(const NoiseEventPageControls &controls);

    int index() const { return index_; }

private:
    EventActionTable &table_;
    ChoiceLatches latches_;
    int index_ = BQ_ACTION_NOISE;
    EventAction working_{};
};

}  // namespace velmora
