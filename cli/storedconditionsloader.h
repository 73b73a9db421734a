// The stored bus conditions handed to the card as the analyser does at start-up: the
// external trigger and noise settings from the profile, then the event actions from the
// profile and the trigger and send-frame tables from the default files (or the trigger
// table from a file of the user's choice). Nothing is written back: the profile and the
// default files belong to the analyser.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Card library
#include "brondel.h"

namespace velmora::cli {

// Reads `path` as a trigger data file to see that it can serve; false with the reason.
// Lines it passes over (no condition index 0 to 9) are counted in `skippedLines`.
bool CheckTriggerFile(const std::string &path, std::string &error, std::size_t &skippedLines);

// Hands the stored conditions to the open card, with the trigger table from `triggerFile`
// when one is given.
void HandOverStoredConditions(CardSession *session, const std::optional<std::string> &triggerFile);

}  // namespace velmora::cli
