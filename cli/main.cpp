// velmora-cli: headless use of the analyser's card and trace functions.

// Standard library
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

// Card library
#include "brondel.h"

// Program logic
#include "versiontexts.h"

#include "commands.h"
#include "optionparser.h"

// Platform
#include "platform/atomicfile.h"

namespace {

constexpr const char *kHelp =
    "Usage: velmora-cli COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  info      print the versions of the card, the library and the driver\n"
    "  capture   capture bus frames to the terminal or to a trace file, by default\n"
    "            every frame, with --conditions as the stored bus conditions decide\n"
    "  send      send a frame (or one of a frame data file) once or repeatedly,\n"
    "            optionally capturing meanwhile\n"
    "  convert   convert a trace file to .ie2, .iel, .txt, .csv or .pcapng\n"
    "  show      print the frame lines of a trace file\n"
    "  stats     print the statistics of a trace file or of a capture: frames/s, bus\n"
    "            load and errors, in total and per master -> slave pair\n"
    "  macro     run a macro file (Lua, see docs/macros.md) against the card\n"
    "  wave      write a trace file as the bus's waveform (.vcd, .sr, .csv, .bin) for\n"
    "            a logic analyser's tools\n"
    "\n"
    "Times are in µs, the card's timer. \"velmora-cli COMMAND --help\" explains the\n"
    "options of a command; \"velmora-cli --version\" prints the version.\n";

// "velmora-cli (Velmora) 2.3" and the card library's version line, as tshark names itself.
void PrintVersion()
{
    std::uint8_t major = 0, minor = 0;
    // The library answers its version without an open card.
    BQ_GetDllVer(nullptr, &major, &minor);
    velmora::CardVersions versions;
    versions.libraryMajor = major;
    versions.libraryMinor = minor;
    std::printf("velmora-cli (Velmora) %s\n%s\n", velmora::kProgramVersion,
                velmora::FormatVersionTexts(versions).library.c_str());
}

struct Command {
    const char *name;
    int (*run)(const velmora::cli::Arguments &);
};

constexpr Command kCommands[] = {
    {"info", velmora::cli::RunInfo},       {"capture", velmora::cli::RunCapture},
    {"send", velmora::cli::RunSend},       {"convert", velmora::cli::RunConvert},
    {"show", velmora::cli::RunShow},       {"macro", velmora::cli::RunMacro},
    {"stats", velmora::cli::RunStats},     {"wave", velmora::cli::RunWave},
};

}  // namespace

namespace velmora::cli {

int UsageError(const char *command, const std::string &message)
{
    std::fprintf(stderr, "velmora-cli %s: %s\n(see \"velmora-cli %s --help\")\n", command,
                 message.c_str(), command);
    return kExitUsage;
}

std::optional<int> ParseCommandArguments(const char *command, const OptionParser &parser,
                                         const Arguments &args, ParsedOptions &parsed)
{
    std::string error;
    if (!parser.parse(args, parsed, error))
        return UsageError(command, error);
    if (parsed.helpRequested()) {
        std::fputs(parser.help().c_str(), stdout);
        return kExitOk;
    }
    return std::nullopt;
}

}  // namespace velmora::cli

int main(int argc, char **argv)
{
    // A closed output pipe shows as a failed write, so a capture ends cleanly.
    std::signal(SIGPIPE, SIG_IGN);
    // A file size limit fails a write as a full disk does, instead of ending the program.
    platform::ReportFileSizeLimitAsError();
    if (argc < 2) {
        std::fputs(kHelp, stderr);
        return velmora::cli::kExitUsage;
    }
    const std::string word = argv[1];
    if (word == "--help" || word == "-h" || word == "help") {
        std::fputs(kHelp, stdout);
        return velmora::cli::kExitOk;
    }
    if (word == "--version") {
        PrintVersion();
        return velmora::cli::kExitOk;
    }
    for (const Command &command : kCommands) {
        if (word == command.name)
            return command.run(velmora::cli::Arguments(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "velmora-cli: unknown command '%s'\n\n%s", word.c_str(), kHelp);
    return velmora::cli::kExitUsage;
}
