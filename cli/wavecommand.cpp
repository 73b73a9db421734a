// velmora-cli wave: writes a trace as the bus's waveform, for a logic analyser's tools.

// Standard library
#include <cstdio>
#include <vector>

// Trace files
#include "tracerecordsink.h"
#include "tracerecordsource.h"

// Statistics (the time of each record from the first)
#include "tracetimeline.h"

// Waveform module
#include "wave/bitencoder.h"
#include "wave/edges.h"
#include "wave/framebuilder.h"
#include "wave/samplerate.h"

#include "commands.h"
#include "optionparser.h"
#include "optionvalues.h"
#include "recordframe.h"
#include "tracefileloader.h"

namespace velmora::cli {

namespace {

// The line is released this long before the first frame and after the last.
constexpr std::uint64_t kIdleMarginUs = 1000;
constexpr std::uint64_t kDefaultSampleRateHz = 4'000'000;

OptionParser WaveParser()
{
    return OptionParser(
        "wave TRACE OUT [--mode 0|1|2] [--wave-polarity low|high] [--samplerate RATE]",
        "Reads the trace TRACE (.ie2 trace data file or .iel old trace file) and writes the\n"
        "bus's waveform of its frames as OUT, in the format its extension names: .vcd\n"
        "(value change dump), .sr (sigrok session, for PulseView), .csv (transition CSV) or\n"
        ".bin (raw samples). Each frame starts at its time in the trace and carries its\n"
        "errors as the bus did: a wrong parity bit, a missing acknowledge and the resend\n"
        "after it, a header nobody answered, a bit out of time. A frame that would begin\n"
        "before the one before it ends (a trace of another mode) begins at its end; the\n"
        "command says how many did. OUT is replaced only once it is written whole.",
        {{"mode", "0|1|2", "the bus mode whose bit timing the waveform has (default 1)"},
         {"wave-polarity", "low|high", "the level of the released (idle) line (default low)"},
         {"samplerate", "RATE", "the sample rate of .sr and .bin files (default 4m: 4 MHz)"}},
        {"TRACE", "OUT"});
}

}  // namespace

int RunWave(const Arguments &args)
{
    const OptionParser parser = WaveParser();
    ParsedOptions parsed;
    if (const std::optional<int> status = ParseCommandArguments("wave", parser, args, parsed))
        return *status;
    std::string error;
    std::uint64_t mode = 1;
    if (!ReadDecimalOption(parsed, "mode", 0, 2, mode, error))
        return UsageError("wave", error);
    wave::Polarity polarity = wave::Polarity::IdleLow;
    if (const std::string *p = parsed.value("wave-polarity")) {
        const std::optional<wave::Polarity> given = wave::ParsePolarity(*p);
        if (!given || *given == wave::Polarity::Auto)
            return UsageError("wave", "--wave-polarity: '" + *p + "' is not low or high");
        polarity = *given;
    }
    wave::SinkOptions sinkOptions;
    sinkOptions.path = parsed.positional()[1];
    sinkOptions.sampleRateHz = kDefaultSampleRateHz;
    if (const std::string *rate = parsed.value("samplerate")) {
        sinkOptions.sampleRateHz = wave::ParseSampleRate(*rate);
        if (sinkOptions.sampleRateHz == 0)
            return UsageError("wave", "--samplerate: '" + *rate +
                                          "' is no sample rate (say 4m, 4000000 or 4 MHz)");
        const std::string slow = wave::SampleRateProblem(sinkOptions.sampleRateHz, int(mode));
        if (!slow.empty())
            return UsageError("wave", "--samplerate: " + slow);
    }

    // The whole trace is read before OUT is touched, so a failed read leaves OUT as it was.
    const std::string &in = parsed.positional()[0];
    std::vector<FrameRecord> records;
    VectorRecordSink sink(records);
    std::size_t skipped = 0;
    if (!LoadTraceFile(in, sink, skipped, error)) {
        std::fprintf(stderr, "velmora-cli wave: %s\n", error.c_str());
        return kExitFileFailure;
    }
    if (skipped > 0)
        std::fprintf(stderr, "velmora-cli wave: %zu line(s) of '%s' held no record\n", skipped,
                     in.c_str());

    const wave::BitEncoder encoder(static_cast<unsigned>(mode), polarity);
    sinkOptions.initialLevels = encoder.idleLevels();
    std::unique_ptr<wave::EdgeSink> out = wave::CreateEdgeSink(sinkOptions, error);
    if (!out) {
        std::fprintf(stderr, "velmora-cli wave: %s\n", error.c_str());
        return kExitFileFailure;
    }
    wave::FrameBuilder builder(wave::kModeTiming[mode]);
    TraceTimeline timeline(GuessTimeMode(SpanRecordSource(records)));
    RecordFrame frame;
    std::vector<wave::TimedField> fields;
    std::vector<wave::Edge> edges;
    std::uint64_t endUs = kIdleMarginUs;
    std::size_t moved = 0;
    for (const FrameRecord &record : records) {
        std::uint64_t startUs = kIdleMarginUs + timeline.next(record.time);
        if (startUs < endUs) {
            startUs = endUs;
            ++moved;
        }
        FrameOfRecord(record, frame);
        endUs = builder.build(frame.content, frame.errors, startUs, fields).endUs;
        edges.clear();
        encoder.drawFrame(startUs, fields.data(), fields.size(), edges);
        if (!out->write(edges.data(), edges.size()))
            break;
    }
    if (!out->finish((endUs + kIdleMarginUs) * 1000)) {
        std::fprintf(stderr, "velmora-cli wave: writing '%s' failed: %s; the file is left as it was\n",
                     sinkOptions.path.c_str(), out->error().c_str());
        return kExitFileFailure;
    }
    if (moved > 0)
        std::fprintf(stderr, "velmora-cli wave: %zu of %zu frames begin later than their time, "
                     "at the end of the frame before (it takes longer in mode %d)\n",
                     moved, records.size(), int(mode));
    std::printf("%zu frames written to %s\n", records.size(), sinkOptions.path.c_str());
    return kExitOk;
}

}  // namespace velmora::cli
