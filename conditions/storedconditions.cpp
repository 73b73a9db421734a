#include "storedconditions.h"

#include "conditionfiles.h"
#include "conditionprofile.h"
#include "conditionpush.h"

namespace velmora {

void StoredConditions::cardOpened(const CardLink &card)
{
    tables_.extTrigger = LoadExtTrigger(profile_);
    PushExtTrigger(card, tables_.extTrigger);
    tables_.noise = LoadNoiseSettings(profile_);
    PushNoiseFrame(card, tables_.noise);
}

void StoredConditions::startupLoad(const CardLink &card)
{
    tables_.actions = LoadEventActions(profile_);
    loaded_ = true;
    PushEventActionTable(card, tables_.actions);
    // A missing or unreadable default file leaves the start values.
    tables_.triggers = StartTriggerTable();
    (void)ReadTriggerFile(triggerSource_.empty() ? defaultTriggerFile() : triggerSource_,
                         tables_.triggers);
    PushTriggerTable(card, tables_.triggers);
    tables_.frames = StartSendFrameTable();
    (void)ReadFrameFile(defaultFrameFile(), tables_.frames);
    PushSendFrameTable(card, tables_.frames);
}

void StoredConditions::exitSave()
{
    // Tables never loaded (the start-up tick did not come) would overwrite the stored ones
    // with zeros.
    defaultFilesWritten_ = false;
    if (!loaded_)
        return;
    SaveEventActions(profile_, tables_.actions);
    const bool triggers =
        WriteTriggerFile(defaultTriggerFile(), tables_.triggers) == ConditionFileWrite::Written;
    const bool frames =
        WriteFrameFile(defaultFrameFile(), tables_.frames) == ConditionFileWrite::Written;
    defaultFilesWritten_ = triggers && frames;
}

EventActionEnables StoredConditions::eventActionEnables() const
{
    EventActionEnables enables{};
    for (int i = 0; i < BQ_EVENT_ACTIONS; ++i)
        enables[static_cast<std::size_t>(i)] = tables_.actions[static_cast<std::size_t>(i)].enable;
    return enables;
}

EventAction StoredConditions::eventAction(int index) const
{
    if (index < 0 || index >= BQ_EVENT_ACTIONS)
        return EventAction{};
    return tables_.actions[static_cast<std::size_t>(index)];
}

bool StoredConditions::runCommand(int commandId)
{
    return commandHandler_ ? commandHandler_(commandId) : false;
}

}  // namespace velmora
