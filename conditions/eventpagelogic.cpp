#include "eventpagelogic.h"

namespace velmora {

namespace {

bool OnlyOr(int index)
{
    return index == BQ_ACTION_QUALIFY || index == BQ_ACTION_HIGHLIGHT;
}

// The `condition` word of a choice.
std::int32_t ConditionValue(ConditionChoice choice)
{
    switch (choice) {
    case ConditionChoice::And: return BQ_CONDITION_AND;
    case ConditionChoice::Or: return BQ_CONDITION_OR;
    case ConditionChoice::Sequential: break;
    }
    return BQ_CONDITION_SEQUENTIAL;
}

// A stored value other than AND or OR shows as "Sequential".
ConditionChoice ChoiceOf(std::int32_t condition)
{
    switch (condition) {
    case BQ_CONDITION_AND: return ConditionChoice::And;
    case BQ_CONDITION_OR: return ConditionChoice::Or;
    default: return ConditionChoice::Sequential;
    }
}

}  // namespace

const std::array<const char *, BQ_EVENT_ACTIONS> kEventActionTabLabels = {
    "Monitor Start", "Monitor Stop", "Qualify", "Noise", "Highlight"};

int ChoiceLatches::click(int row, int choice)
{
    if (row < 0 || choice < 0 || choice >= kChoicesPerRow ||
        static_cast<std::size_t>((row + 1) * kChoicesPerRow) > latches_.size())
        return BQ_EVENT_EMPTY;
    const auto i = static_cast<std::size_t>(row * kChoicesPerRow + choice);
    const bool checked = !latches_[i];
    latches_[i] = checked;
    return checked ? choice : BQ_EVENT_EMPTY;
}

int EventChoice(std::int32_t event)
{
    return event >= 0 && event <= BQ_EVENT_EXTERNAL ? event : BQ_EVENT_EMPTY;
}

EventPageControls EventPageLogic::loadAction(int index)
{
    index_ = index;
    working_ = table_.at(static_cast<std::size_t>(index));
    EventPageControls controls;
    controls.enable = working_.enable != 0;
    controls.condition = ChoiceOf(working_.condition);
    for (int r = 0; r < BQ_EVENT_SLOTS; ++r)
        controls.rows[static_cast<std::size_t>(r)] = EventChoice(working_.event[r]);
    if (OnlyOr(index)) {
        controls.condition = ConditionChoice::Or;
        controls.andEnabled = controls.sequentialEnabled = false;
    }
    return controls;
}

void EventPageLogic::storeAction(const EventPageControls &controls)
{
    working_.enable = controls.enable ? 1 : 0;
    // Qualify and Highlight combine their events by OR only: their other choices are disabled.
    working_.condition =
        ConditionValue(OnlyOr(index_) ? ConditionChoice::Or : controls.condition);
    for (int r = 0; r < BQ_EVENT_SLOTS; ++r)
        working_.event[r] = EventChoice(controls.rows[static_cast<std::size_t>(r)]);
    table_.at(static_cast<std::size_t>(index_)) = working_;
}

NoiseEventPageControls NoiseEventPageLogic::loadAction(int index)
{
    index_ = index;
    working_ = table_.at(static_cast<std::size_t>(index));
    NoiseEventPageControls controls;
    controls.enable = working_.enable != 0;
    for (int r = 0; r < kNoiseEventRows; ++r)
        controls.rows[static_cast<std::size_t>(r)] = EventChoice(working_.event[r]);
    return controls;
}

void NoiseEventPageLogic::storeAction(const NoiseEventPageControls &controls)
{
    working_.enable = controls.enable ? 1 : 0;
    working_.condition = ConditionValue(ConditionChoice::Sequential);
    for (int r = 0; r < kNoiseEventRows; ++r)
        working_.event[r] = EventChoice(controls.rows[static_cast<std::size_t>(r)]);
    // The library does not use a fifth event for the noise action.
    working_.event[4] = 0;
    table_.at(static_cast<std::size_t>(index_)) = working_;
}

}  // namespace velmora
