// How long a yield of the thread takes: the worker and the card waits yield while they poll,
// so a yield must return at once when no other thread waits for the core.
#include <benchmark/benchmark.h>

#include "platform/clock.h"

namespace {

void BM_YieldThread(benchmark::State &state)
{
    for (auto _ : state)
        platform::YieldThread();
}
BENCHMARK(BM_YieldThread);

void BM_TickCount(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::TickCount());
}
BENCHMARK(BM_TickCount);

}  // namespace
