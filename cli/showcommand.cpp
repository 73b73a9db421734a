// velmora-cli show: prints the frame lines of a trace file as the trace window shows them.

// Standard library
#include <cstdio>

// Trace files
#include "tracerecordsink.h"

#include "commands.h"
#include "namesoption.h"
#include "optionparser.h"
#include "terminalframesink.h"
#include "terminaloutput.h"
#include "tracefileloader.h"

namespace velmora::cli {

namespace {

// Prints each record as it is read; after a failed write the rest is read and dropped.
class PrintingRecordSink final : public TraceRecordSink {
public:
    explicit PrintingRecordSink(FrameSink &out) : out_(out) {}
    void clearRecords() override {}
    void appendRecord(const FrameRecord &record) override
    {
        ok_ = ok_ && out_.add(record);
    }

private:
    FrameSink &out_;
    bool ok_ = true;
};

std::vector<OptionDefinition> ShowOptions()
{
    std::vector<OptionDefinition> options = TerminalOutputOptionDefinitions();
    options.push_back(NamesOptionDefinition(
        "append the unit and command names of this names file (docs/names.md) to each\n"
        "frame; with --fields or csv or json as the values master_name, slave_name and\n"
        "command"));
    return options;
}

}  // namespace

int RunShow(const Arguments &args)
{
    const OptionParser parser(
        "show FILE [--format text|csv|json] [--fields F1,F2,..] [--names FILE]",
        "Prints the frame lines of the trace FILE (.ie2 trace data file or .iel old trace\n"
        "file), one per record, as the trace window shows them (times in µs), or with\n"
        "--format and --fields the chosen fields of each.",
        ShowOptions(), {"FILE"});
    ParsedOptions parsed;
    if (const std::optional<int> status = ParseCommandArguments("show", parser, args, parsed))
        return *status;
    std::string error;
    TerminalOutput output;
    if (!ReadTerminalOutput(parsed, output, error))
        return UsageError("show", error);
    std::optional<NameTable> names;
    if (!LoadNamesOption("show", parsed, names))
        return kExitFileFailure;
    const std::string &path = parsed.positional()[0];
    TerminalFrameSink terminal(output, stdout, names ? &*names : nullptr);
    PrintingRecordSink sink(terminal);
    std::size_t skipped = 0;
    if (!LoadTraceFile(path, sink, skipped, error)) {
        std::fprintf(stderr, "velmora-cli show: %s\n", error.c_str());
        return kExitFileFailure;
    }
    if (skipped > 0)
        std::fprintf(stderr, "velmora-cli show: %zu line(s) of '%s' held no record\n", skipped,
                     path.c_str());
    if (!terminal.finish() || !terminal.error().empty()) {
        if (terminal.error().empty())
            return kExitOk;
        std::fprintf(stderr, "velmora-cli show: %s\n", terminal.error().c_str());
        return kExitFileFailure;
    }
    return kExitOk;
}

}  // namespace velmora::cli
