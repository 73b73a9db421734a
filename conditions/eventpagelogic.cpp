#include "eventpagelogic.h"

namespace velmora {

namespace {

constexpr int kQualifyActionIndex = 2;
constexpr int kHighlightActionIndex = 4;

bool OnlyOr(int index)
{
    return index == kQualifyActionIndex || index == kHighlightActionIndex;
}

std::int32_t ConditionValue(ConditionChoice choice)
{
    switch (choice) {
    case ConditionChoice::And: return 0;
    case ConditionChoice::Or: return 1;
    case ConditionChoice::Sequential: break;
    }
    return 2;
}

}  // namespace

const std::array<const char *, kEventActionCount> kEventActionTabLabels = {
    "Monitor Start", "Monitor Stop", "Qualify", "Noise", "Highlight"};

int ChoiceLatches::click(int row, int choice)
{
    if (row < 0 || choice < 0 || choice >= kChoicesPerRow ||
        static_cast<std::size_t>((row + 1) * kChoicesPerRow) > latches_.size())
        return kNoEvent;
    const auto i = static_cast<std::size_t>(row * kChoicesPerRow + choice);
    const bool checked = !latches_[i];
    latches_[i] = checked;
    return checked ? choice : kNoEvent;
}

int EventChoice(std::int32_t event)
{
    return event >= 0 && event <= kExternalTriggerEvent ? event : kNoEvent;
}

EventPageControls EventPageLogic::loadAction(int index)
{
    index_ = index;
    working_ = table_.at(static_cast<std::size_t>(index));
    EventPageControls controls;
    controls.enable = working_.enable != 0;
    controls.condition = working_.condition == 0   ? ConditionChoice::And
                         : working_.condition == 1 ? ConditionChoice::Or
                                                   : ConditionChoice::Sequential;
    for (int r = 0; r < kEventRows; ++r)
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
    working_.condition = OnlyOr(index_) ? 1 : ConditionValue(controls.condition);
    for (int r = 0; r < kEventRows; ++r)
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
    working_.condition = 2;
    for (int r = 0; r < kNoiseEventRows; ++r)
        working_.event[r] = EventChoice(controls.rows[static_cast<std::size_t>(r)]);
    // The library does not use a fifth event for the noise action.
    working_.event[4] = 0;
    table_.at(static_cast<std::size_t>(index_)) = working_;
}

}  // namespace velmora
