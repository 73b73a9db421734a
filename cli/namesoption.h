// The --names FILE option of the commands that print frames or statistics: the names file is
// read, its bad lines are warned about on standard error and skipped, and a refused file ends
// the command.
#pragma once

// Standard library
#include <optional>
#include <string>

// Names
#include "nametable.h"

#include "optionparser.h"

namespace velmora::cli {

// The option with its help text.
OptionDefinition NamesOptionDefinition(std::string help);

// Loads the file of --names into `names` when the option was given. Bad lines are reported
// on standard error as warnings of `command`; a refused file is reported there too and
// returns false (the command then ends with kExitFileFailure).
bool LoadNamesOption(const char *command, const ParsedOptions &options,
                     std::optional<NameTable> &names);

}  // namespace velmora::cli
