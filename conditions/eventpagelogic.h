// What the pages of the event actions editor show and store, and the latch rule of their
// choice buttons ("0" ... "9", "E"), by which a second click on a button empties its row.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "conditiontables.h"

namespace velmora {

inline constexpr int kNoEvent = -1;
inline constexpr int kExternalTriggerEvent = 10;  // the choice button "E"
inline constexpr int kChoicesPerRow = 11;         // "0" ... "9", "E"
inline constexpr int kEventRows = 5;              // "Event 1" ... "Event 5"
inline constexpr int kNoiseEventRows = 4;         // the noise page's "Event 1" ... "Event 4"
inline constexpr int kNoiseActionIndex = 3;

enum class ConditionChoice { And, Or, Sequential };

// Tab labels in tab order, which is also the action index: "Monitor Start", "Monitor Stop",
// "Qualify", "Noise", "Highlight".
extern const std::array<const char *, kEventActionCount> kEventActionTabLabels;

// One latch per choice button, all clear when a page is created. A click on a button first
// checks it and unchecks the rest of its row (the radio group's work), then sets it to the
// opposite of its latch and inverts the latch. The latch belongs to the button: choosing
// another button of the row does not clear it.
class ChoiceLatches {
public:
    explicit ChoiceLatches(int rows) : latches_(static_cast<std::size_t>(rows * kChoicesPerRow)) {}

    // A click on `choice` (0..10) of `row` (0-based): the row's checked choice afterwards,
    // `choice` or kNoEvent.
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
    // The checked choice of each row: 0..9, 10 ("E") or kNoEvent.
    std::array<int, kEventRows> rows{kNoEvent, kNoEvent, kNoEvent, kNoEvent, kNoEvent};
};

// The noise page: "Sequential" checked, "AND" and "OR" disabled, "N" always checked.
struct NoiseEventPageControls {
    bool enable = false;
    std::array<int, kNoiseEventRows> rows{kNoEvent, kNoEvent, kNoEvent, kNoEvent};
};

// The checked choice a stored event shows: the event 0..10, or kNoEvent for any other value.
int EventChoice(std::int32_t event);

class EventPageLogic {
public:
    explicit EventPageLogic(EventActionTable &table) : table_(table), latches_(kEventRows) {}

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
    NoiseEventPageControls loadAction(int index = kNoiseActionIndex);
    int clickChoice(int row, int choice) { return latches_.click(row, choice); }
    // condition is always 2 (Sequential) and `event`[4] always 0.
    void storeAction(const NoiseEventPageControls &controls);

    int index() const { return index_; }

private:
    EventActionTable &table_;
    ChoiceLatches latches_;
    int index_ = kNoiseActionIndex;
    EventAction working_{};
};

}  // namespace velmora
