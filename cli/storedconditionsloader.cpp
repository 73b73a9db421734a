#include "storedconditionsloader.h"

// Standard library
#include <array>
#include <cstdio>

// Project
#include "cardfunctions.h"
#include "conditionfiles.h"
#include "iniprofile.h"
#include "storedconditions.h"
#include "zemtal.h"

// Platform
#include "platform/cardbackends.h"

namespace velmora::cli {

namespace {

// The condition operations of the card library, called directly.
CardFunctions DirectConditionFunctions()
{
    CardFunctions f;
    f.SetError = BQ_SetError;
    f.SetTrigger = BQ_SetTrigger;
    f.EnableTrigger = BQ_EnableTrigger;
    f.DisableTrigger = BQ_DisableTrigger;
    f.SetTrigCondition = BQ_SetTrigCondition;
    f.SetSendFrame = BQ_SetSendFrame;
    f.SetEventAction = BQ_SetEventAction;
    return f;
}

}  // namespace

bool CheckTriggerFile(const std::string &path, std::string &error, std::size_t &skippedLines)
{
    std::array<TriggerCondition, BQ_TRIGGER_CONDITIONS> scratch{};
    const ConditionFileRead read = ReadTriggerFile(path, scratch);
    skippedLines = read.skippedLines;
    switch (read.status) {
    case ConditionFileStatus::Read:
        return true;
    case ConditionFileStatus::NotOpened:
        error = "cannot open the trigger file " + path + ": " + read.openError;
        return false;
    case ConditionFileStatus::BadHeader:
        break;
    }
    error = path + " is no trigger data file (its first line is not TRD2)";
    return false;
}

void HandOverStoredConditions(CardSession *session, const std::optional<std::string> &triggerFile)
{
    const CardFunctions functions = DirectConditionFunctions();
    CardLink card;
    card.functions = &functions;
    card.CardHandle = session;
    IniProfile profile;
    if (!profile.problem().empty())
        std::fprintf(stderr, "velmora-cli: %s; the stored settings are not read\n", profile.problem().c_str());
    StoredConditions conditions(profile, ProgramDirectory());
    if (triggerFile)
        conditions.readTriggersFrom(*triggerFile);
    conditions.cardOpened(card);
    conditions.startupLoad(card);
    // The card library refuses the noise frame of a card that only listens; say so.
    const platform::CardBackend *installed = platform::InstalledCardBackend();
    if (installed != nullptr && installed->sendRefusal != nullptr && conditions.tables().noise.Point != 0)
        std::fprintf(stderr, "velmora-cli: %s: the stored noise frame is left out\n",
                     installed->sendRefusal);
}

}  // namespace velmora::cli
