// Trace files of 57,000 records: save, load, and the floor they are held against (read the
// file into fresh memory, find its tokens the fast way, and allocate the records as the loader's
// caller does); Find over the trace without a match; the CSV and pcapng exports of the same
// trace. Prints the load/floor and save/floor ratios after the run, and the exports against the
// save; the goals are a load of at most 3 times the floor and exports of at most 3 times the
// save of the trace data file.

// Standard library
#include <cstdio>
#include <cstring>
#include <memory>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Benchmark
#include <benchmark/benchmark.h>

// Project
#include "framefinder.h"
#include "framerecordfields.h"
#include "tracefilecommands.h"
#include "tracefilewriter.h"
#include "tracerecordsink.h"
#include "tracerecordsource.h"

namespace {

using namespace velmora;

constexpr int kRecords = 57000;

std::vector<FrameRecord> MakeTrace(int dataBytes)
{
    std::vector<FrameRecord> trace(kRecords);
    std::uint32_t noise = 12345;
    for (int i = 0; i < kRecords; ++i) {
        FrameRecord &r = trace[std::size_t(i)];
        r = ClearedTraceRecord();
        r.seq = std::uint32_t(i % 30000 + 1);
        r.time = std::uint32_t(i) * 977u;
        r.broadcast = 1;
        r.master = std::uint16_t(0x100 + i % 7 * 0x10);
        r.slave = std::uint16_t(0x440 + i % 3);
        r.control = 0xF;
        r.size = std::uint8_t(dataBytes);
        for (int k = 0; k < dataBytes; ++k) {
            noise = noise * 1103515245u + 12345u;
            r.data[k] = std::uint8_t(noise >> 16);
        }
        if (i % 50 == 0)
            r.dataMark[i % dataBytes] = 'p';
        r.dataCount = dataBytes;
    }
    return trace;
}

std::string TracePath(int dataBytes)
{
    return (std::filesystem::temp_directory_path() /
            ("velmora-bench-trace-" + std::to_string(dataBytes) + ".ie2"))
        .string();
}

const std::vector<FrameRecord> &Trace(int dataBytes)
{
    static std::map<int, std::vector<FrameRecord>> traces;
    auto it = traces.find(dataBytes);
    if (it == traces.end()) {
        it = traces.emplace(dataBytes, MakeTrace(dataBytes)).first;
        WriteTraceFile(TracePath(dataBytes), TraceFileFormat::Data, SpanRecordSource(it->second));
    }
    return it->second;
}

void BM_SaveTraceData(benchmark::State &state)
{
    const auto &trace = Trace(int(state.range(0)));
    const std::string path = TracePath(int(state.range(0))) + ".save";
    for (auto _ : state) {
        if (!WriteTraceFile(path, TraceFileFormat::Data, SpanRecordSource(trace)))
            state.SkipWithError("write failed");
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The exports, written as velmora-cli convert and the trace Save write them.
void SaveAs(benchmark::State &state, TraceFileFormat format)
{
    const auto &trace = Trace(int(state.range(0)));
    const std::string path = TracePath(int(state.range(0))) + "." + std::string(TraceFileExtension(format));
    for (auto _ : state) {
        if (!WriteTraceFile(path, format, SpanRecordSource(trace)))
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(std::filesystem::file_size(path)));
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_SaveCsv(benchmark::State &state)
{
    SaveAs(state, TraceFileFormat::Csv);
}

void BM_SavePcapng(benchmark::State &state)
{
    SaveAs(state, TraceFileFormat::Pcapng);
}

void BM_LoadTraceData(benchmark::State &state)
{
    Trace(int(state.range(0)));
    const std::string path = TracePath(int(state.range(0)));
    for (auto _ : state) {
        // A fresh list each time, as velmora-cli convert and the trace window start with.
        std::vector<FrameRecord> loaded;
        VectorRecordSink sink(loaded);
        const LoadOutcome outcome = LoadTrace(path, sink);
        if (outcome.records != std::size_t(kRecords))
            state.SkipWithError("load incomplete");
        benchmark::DoNotOptimize(loaded.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(std::filesystem::file_size(path)));
}

// The floor: what any loader of the file pays at the least. The file is read into fresh
// memory, its tokens found the fast way (every token is followed by one blank, so memchr from
// blank to blank finds them all), and room for the records is allocated and filled as a loader's
// list of records is.
void BM_ReadAndFindTokens(benchmark::State &state)
{
    Trace(int(state.range(0)));
    const std::string path = TracePath(int(state.range(0)));
    for (auto _ : state) {
        std::FILE *file = std::fopen(path.c_str(), "rb");
        std::fseek(file, 0, SEEK_END);
        const auto size = std::size_t(std::ftell(file));
        std::fseek(file, 0, SEEK_SET);
        std::unique_ptr<char[]> text(new char[size]);
        const std::size_t got = std::fread(text.get(), 1, size, file);
        std::fclose(file);
        std::size_t tokens = 0;
        const char *at = text.get();
        const char *end = at + got;
        while (const void *blank = std::memchr(at, ' ', std::size_t(end - at))) {
            ++tokens;
            at = static_cast<const char *>(blank) + 1;
        }
        std::vector<FrameRecord> records(kRecords);
        benchmark::DoNotOptimize(tokens);
        benchmark::DoNotOptimize(records.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(std::filesystem::file_size(path)));
}

void BM_FindNoMatch(benchmark::State &state)
{
    const auto &trace = Trace(16);
    const SpanRecordSource source(trace);
    // Every head field matches every record; data 17, past the 16 data bytes, never does, so
    // each record is examined to its last field.
    FindPattern pattern;
    pattern.broadcastChoice = 2;
    pattern.control = 0xF;
    pattern.size = 16;
    pattern.data[16] = 0x55;
    for (auto _ : state) {
        int next = -1;
        const FindOutcome outcome = FindNextFrame(source, pattern, false, next);
        if (outcome.selectIndex != -1)
            state.SkipWithError("found a match");
        benchmark::DoNotOptimize(outcome.selectIndex);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(BM_SaveTraceData)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTraceData)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndFindTokens)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNoMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveCsv)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePcapng)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int bytes : {16, 128}) {
        // Appended, not prepended: GCC 12 takes "/" + std::string for an overlapping copy.
        std::string arg = "/";
        arg += std::to_string(bytes);
        const auto load = reporter.times.find("BM_LoadTraceData" + arg);
        const auto save = reporter.times.find("BM_SaveTraceData" + arg);
        const auto floor = reporter.times.find("BM_ReadAndFindTokens" + arg);
        if (load != reporter.times.end() && floor != reporter.times.end()) {
            const double ratio = load->second / floor->second;
            std::printf("%d data bytes: load %.2f ms, floor %.2f ms, load/floor %.2f (goal <= 3: %s)",
                        bytes, load->second, floor->second, ratio, ratio <= 3 ? "met" : "MISSED");
            if (save != reporter.times.end())
                std::printf(", save %.2f ms, save/floor %.2f", save->second,
                            save->second / floor->second);
            std::printf("\n");
        }
        if (save == reporter.times.end())
            continue;
        for (const char *format : {"Csv", "Pcapng"}) {
            const auto exported = reporter.times.find(std::string("BM_Save") + format + arg);
            if (exported == reporter.times.end())
                continue;
            const double ratio = exported->second / save->second;
            std::printf("%d data bytes: %s %.2f ms, save %.2f ms, %s/save %.2f (goal <= 3: %s)\n",
                        bytes, format, exported->second, save->second, format, ratio,
                        ratio <= 3 ? "met" : "MISSED");
        }
    }
    std::filesystem::remove(TracePath(16));
    std::filesystem::remove(TracePath(128));
    benchmark::Shutdown();
    return 0;
}
