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
    // A missing or unreadable default file leaves the start values; one that is no regular
    // file is said.
    unusedFiles_.clear();
    const auto noteUnused = [this](const std::string &path, const ConditionFileRead &read,
                                   const char *instead) {
        if (read.notRegularFile)
            unusedFiles_.push_back(path + ": " + read.openError + "; " + instead);
    };
    tables_.triggers = StartTriggerTable();
    const std::string triggerPath = triggerSource_.empty() ? defaultTriggerFile() : triggerSource_;
    noteUnused(triggerPath, ReadTriggerFile(triggerPath, tables_.triggers),
               "the trigger conditions start empty and are not saved at exit");
    PushTriggerTable(card, tables_.triggers);
    tables_.frames = StartSendFrameTable();
    noteUnused(defaultFrameFile(), ReadFrameFile(defaultFrameFile(), tables_.frames),
               "the frames to send start empty and are not saved at exit");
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
    // A named pipe or a device in a default file's place is nobody's store of conditions:
    // nothing is written into it.
    const bool triggers = WriteTriggerFile(defaultTriggerFile(), tables_.triggers,
                                           ConditionFileTarget::RegularFileOnly)
                          == ConditionFileWrite::Written;
    const bool frames = WriteFrameFile(defaultFrameFile(), tables_.frames,
                                       ConditionFileTarget::RegularFileOnly)
                        == ConditionFileWrite::Written;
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
