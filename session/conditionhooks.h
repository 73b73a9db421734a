// The start-up and exit steps that belong to the bus conditions: the external trigger and
// noise hand-over at card open, the loading of the saved conditions on the start-up tick and
// their saving at exit. The condition editors' module provides them.
#pragma once

#include <string>
#include <vector>

#include "cardlink.h"
#include "eventactionenables.h"

namespace velmora {

class ConditionHooks {
public:
    virtual ~ConditionHooks() = default;
    // LoadExtTrigger, PushExtTrigger, LoadNoiseSettings, PushNoiseFrame
    virtual void cardOpened(const CardLink &card) = 0;
    // LoadEventActions, LoadDefaultTriggers, LoadDefaultFrames, each with its push
    virtual void startupLoad(const CardLink &card) = 0;
    virtual void exitSave() = 0;          // SaveEventActions, SaveDefaultTriggers, SaveDefaultFrames
    // The default files that startupLoad passed over because they name no regular file (a
    // named pipe, a device), one line each: "PATH: why; what the program does instead".
    virtual std::vector<std::string> unusedDefaultFiles() const = 0;
    virtual EventActionEnables eventActionEnables() const = 0;
    // The event action of `index` (0 Monitor Start … 4 Highlight) as the table holds it.
    virtual EventAction eventAction(int index) const = 0;
    // A command of the condition editors or the files (command::TriggerButton ...
    // command::TraceLoad); false when it has no handler yet.
    virtual bool runCommand(int commandId) = 0;
};

}  // namespace velmora
