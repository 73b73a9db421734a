// velmora-cli show: prints the frame lines of a trace file as the trace window shows them.

// Standard library
#include <cstdio>

// Trace files
#include "tracerecordsink.h"

#include "commands.h"
#include "namesoption.h"
#include "optionparser.h"
#include "terminalframesink.h"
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

}  // namespace

int RunShow(const Arguments &args)
{
    const OptionParser parser(
        "show FILE [--names FILE]",
        "Prints the frame lines of the trace FILE (.ie2 trace data file or .iel old trace\n"
        "file), one per record, as the trace window shows them.",
        {NamesOptionDefinition("append the unit and command names of this names file\n"
                               "(docs/names.md) to each frame line")},
        {"FILE"});
    ParsedOptions parsed;
    if (const std::optional<int> status = ParseCommandArguments("show", parser, args, parsed))
        return *status;
    std::optional<NameTable> names;
    if (!LoadNamesOption("show", parsed, names))
        return kExitFileFailure;
    std::string error;
    const std::string &path = parsed.positional()[0];
    TerminalFrameSink terminal(stdout, names ? &*names : nullptr);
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
