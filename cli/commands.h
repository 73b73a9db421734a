// The commands of velmora-cli. Each takes the arguments after its command word and returns
// the program's exit status.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora::cli {

enum ExitStatus : int {
    kExitOk = 0,
    kExitCardFailure = 1,  // the card did not open, or a fatal card report
    kExitUsage = 2,        // bad arguments
    kExitCaptureCut = 3,   // a card report stopped the capture before it was complete
    kExitFileFailure = 4,  // a file could not be read or written
    kExitLoadError = 5,    // the macro file could not be loaded
    kExitMacroError = 6,   // an error or fail() ended the macro
    kExitInterrupted = 130,
};

using Arguments = std::vector<std::string>;

int RunInfo(const Arguments &args);
int RunCapture(const Arguments &args);
int RunSend(const Arguments &args);
int RunConvert(const Arguments &args);
int RunShow(const Arguments &args);
int RunStats(const Arguments &args);
int RunMacro(const Arguments &args);
int RunWave(const Arguments &args);

// Prints "velmora-cli COMMAND: MESSAGE" and a pointer to the help on standard error.
int UsageError(const char *command, const std::string &message);

class OptionParser;
class ParsedOptions;
// Parses a command's arguments into `parsed`. Returns the exit status when the command ends
// here: after a usage error, or after printing its help; nothing when it goes on.
std::optional<int> ParseCommandArguments(const char *command, const OptionParser &parser,
                                         const Arguments &args, ParsedOptions &parsed);

}  // namespace velmora::cli
