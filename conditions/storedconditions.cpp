#include "storedconditions.h"

#include "conditionprofile.h"
#include "conditionpush.h"

namespace velmora {

void StoredConditions::cardOpened(const CardLink &card)
{
    extTrigger_ = LoadExtTrigger(profile_);
    PushExtTrigger(card, extTrigger_);
    noise_ = LoadNoiseSettings(profile_);
    PushNoiseFrame(card, noise_);
}

void StoredConditions::startupLoad(const CardLink &card)
{
    eventActions_ = LoadEventActions(profile_);
    loaded_ = true;
    PushEventActionTable(card, eventActions_);
    PushTriggerTable(card, StartTriggerTable());
    PushSendFrameTable(card, StartSendFrameTable());
}

void StoredConditions::exitSave()
{
    // Actions never loaded (the start-up tick did not come) would overwrite the stored ones
    // with zeros.
    if (loaded_)
        SaveEventActions(profile_, eventActions_);
}

std::array<std::int32_t, 5> StoredConditions::eventActionEnables() const
{
    std::array<std::int32_t, 5> enables{};
    for (int i = 0; i < kEventActionCount; ++i)
        enables[static_cast<std::size_t>(i)] = eventActions_[static_cast<std::size_t>(i)].enable;
    return enables;
}

}  // namespace velmora
