// The bus conditions kept from one run to the next. At card open the external trigger and
// noise settings go from the profile to the card; on the start-up tick the event actions
// from the profile and the trigger and send-frame tables from the default files
// "velmora.trd" and "velmora.frd" (their start values where a file is missing); at exit,
// after a good start-up, the event actions go back to the profile and the two tables to the
// default files. A default file that names no regular file (a named pipe, a device) is
// neither read, which could wait for ever, nor written: the table keeps its start values and
// unusedDefaultFiles() says so. The external trigger and noise settings are written only by
// their dialogs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "conditionhooks.h"
#include "conditiontables.h"
#include "profileaccess.h"

namespace velmora {

inline constexpr const char *kDefaultTriggerFileName = "velmora.trd";
inline constexpr const char *kDefaultFrameFileName = "velmora.frd";

class StoredConditions : public ConditionHooks {
public:
    // `programDirectory` ends in a path separator (as ProgramDirectory gives it); the default
    // files are read and written there.
    StoredConditions(ProfileAccess &profile, std::string programDirectory)
        : profile_(profile), programDirectory_(std::move(programDirectory))
    {
    }

    void cardOpened(const CardLink &card) override;
    void startupLoad(const CardLink &card) override;
    void exitSave() override;
    std::vector<std::string> unusedDefaultFiles() const override { return unusedFiles_; }
    EventActionEnables eventActionEnables() const override;
    EventAction eventAction(int index) const override;
    // Handed to the command handler (the editors' windows), if one is set.
    bool runCommand(int commandId) override;

    // The condition editors and the file commands, wired by the program.
    void setCommandHandler(std::function<bool(int commandId)> handler)
    {
        commandHandler_ = std::move(handler);
    }

    ConditionTables &tables() { return tables_; }
    const ConditionTables &tables() const { return tables_; }
    std::string defaultTriggerFile() const { return programDirectory_ + kDefaultTriggerFileName; }
    std::string defaultFrameFile() const { return programDirectory_ + kDefaultFrameFileName; }
    // The trigger file read on the start-up tick in place of the default one (the default
    // file is still the one written at exit).
    void readTriggersFrom(std::string path) { triggerSource_ = std::move(path); }
    // Whether the last exitSave wrote both default files (false also when nothing was due).
    bool defaultFilesWritten() const { return defaultFilesWritten_; }

private:
    ProfileAccess &profile_;
    std::string programDirectory_;
    ConditionTables tables_;
    std::string triggerSource_;
    std::function<bool(int)> commandHandler_;
    std::vector<std::string> unusedFiles_;
    bool loaded_ = false;
    bool defaultFilesWritten_ = false;
};

}  // namespace velmora
