// velmora-cli convert: rewrites a trace file in another of the trace formats.

// Standard library
#include <cstdio>
#include <filesystem>
#include <vector>

// Trace files
#include "tracefilewriter.h"
#include "tracerecordsink.h"
#include "tracerecordsource.h"

#include "commands.h"
#include "oldtracefile.h"
#include "oldtracefit.h"
#include "optionparser.h"
#include "tracefileformatchoice.h"
#include "tracefileloader.h"

namespace velmora::cli {

int RunConvert(const Arguments &args)
{
    const OptionParser parser(
        "convert IN OUT",
        "Reads the trace IN (.ie2 trace data file or .iel old trace file) and writes it as\n"
        "OUT, in the format its extension names: .ie2, .iel, .txt (text log), .csv (one\n"
        "row a frame, times in µs) or .pcapng (for Wireshark, with the dissector of\n"
        "tools/wireshark/). OUT is replaced only once it is written whole. The old trace\n"
        "file holds one error mark per frame and at most 128 data bytes; the trace data\n"
        "file at most 256 data bytes.",
        {}, {"IN", "OUT"});
    ParsedOptions parsed;
    if (const std::optional<int> status = ParseCommandArguments("convert", parser, args, parsed))
        return *status;
    std::string error;
    const std::string &in = parsed.positional()[0];
    const std::string &out = parsed.positional()[1];
    const auto inFormat = TraceFormatOfPath(in);
    if (!inFormat || !IsReadableTraceFormat(*inFormat))
        return UsageError("convert", "IN: '" + in + "' does not end in .ie2 or .iel");
    const auto outFormat = TraceFormatOfPath(out);
    if (!outFormat)
        return UsageError("convert", "OUT: " + UnknownTraceFormatMessage(out));
    std::error_code ec;
    if (std::filesystem::equivalent(in, out, ec))
        return UsageError("convert", "IN and OUT are the same file");

    // The whole trace is read before OUT is touched, so a failed read leaves OUT as it was.
    std::vector<FrameRecord> records;
    VectorRecordSink sink(records);
    std::size_t skipped = 0;
    if (!LoadTraceFile(in, sink, skipped, error)) {
        std::fprintf(stderr, "velmora-cli convert: %s\n", error.c_str());
        return kExitFileFailure;
    }
    if (skipped > 0)
        std::fprintf(stderr, "velmora-cli convert: %zu line(s) of '%s' held no record\n",
                     skipped, in.c_str());
    if (*outFormat == TraceFileFormat::Old) {
        std::size_t misfits = 0;
        for (const FrameRecord &record : records)
            misfits += FitsOldTraceFile(record) ? 0 : 1;
        const std::string warning = OldTraceFitWarning(misfits, records.size(), out);
        if (!warning.empty())
            std::fprintf(stderr, "velmora-cli convert: warning: %s\n", warning.c_str());
    }
    bool opened = false;
    std::string writeError;
    if (!WriteTraceFile(out, *outFormat, SpanRecordSource(records), &opened, &writeError)) {
        if (opened)
            std::fprintf(stderr, "velmora-cli convert: writing '%s' failed: %s; the file is left as it was\n",
                         out.c_str(), writeError.c_str());
        else
            std::fprintf(stderr, "velmora-cli convert: cannot create '%s': %s\n", out.c_str(),
                         writeError.c_str());
        return kExitFileFailure;
    }
    std::printf("%zu records written to %s\n", records.size(), out.c_str());
    return kExitOk;
}

}  // namespace velmora::cli
