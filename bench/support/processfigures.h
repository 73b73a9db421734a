// What the benchmarks read of a process beside its processor time: the machine's load
// average, printed beside every figure (the machine is shared), and its steal time; how often
// each thread of a process gave up its processor of its own accord (voluntary context
// switches), which counts its wake-ups, and how often and how long it was kept from running.
#pragma once

// Standard library
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

// System
#include <unistd.h>

namespace benchfigures {

// "load 1.23 4.56 7.89": the 1, 5 and 15 minute load averages.
inline std::string LoadAverage()
{
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) != 3)
        return "load ?";
    char text[64];
    std::snprintf(text, sizeof text, "load %.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

// The processors' steal time so far, summed over all of them, in milliseconds: on a virtual
// machine, the time the host gave the processors to others (0 where the kernel counts none).
inline double StealMs()
{
    std::ifstream stat("/proc/stat");
    std::string cpu;
    constexpr int kStealField = 8;  // user nice system idle iowait irq softirq steal
    std::uint64_t ticks[kStealField] = {};
    stat >> cpu;
    for (std::uint64_t &t : ticks)
        stat >> t;
    const long perSecond = sysconf(_SC_CLK_TCK);
    return perSecond > 0 ? double(ticks[kStealField - 1]) * 1000.0 / double(perSecond) : 0;
}

struct ThreadSwitches {
    std::string name;
    std::uint64_t voluntary = 0;
    std::uint64_t involuntary = 0;  // taken off its processor while it could have run on
    std::uint64_t runQueueNs = 0;   // time it waited, ready to run, for a processor
};

// Every thread of process `pid` (0: this one) by thread id, with its name, its context
// switches so far and the time it waited to be run.
inline std::map<long, ThreadSwitches> ThreadsOf(long pid = 0)
{
    std::map<long, ThreadSwitches> threads;
    const std::filesystem::path tasks = pid == 0 ? std::filesystem::path("/proc/self/task")
                                                 : std::filesystem::path("/proc/" + std::to_string(pid) + "/task");
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator(tasks, error)) {
        ThreadSwitches t;
        std::ifstream comm(task.path() / "comm");
        std::getline(comm, t.name);
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                t.voluntary = std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
            else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                t.involuntary = std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
        }
        // "time on the processor, time waiting on a run queue, time slices", in ns.
        std::ifstream schedstat(task.path() / "schedstat");
        std::uint64_t onProcessorNs = 0;
        schedstat >> onProcessorNs >> t.runQueueNs;
        threads[std::atol(task.path().filename().c_str())] = t;
    }
    return threads;
}

// Wake-ups between two readings of ThreadsOf: in all, and of the threads whose name starts
// with `prefix` (how many of them woke, and how often).
struct WakeUps {
    std::uint64_t all = 0;
    std::uint64_t named = 0;
    int namedThreadsWoken = 0;
};

inline WakeUps WakeUpsBetween(const std::map<long, ThreadSwitches> &before,
                              const std::map<long, ThreadSwitches> &after,
                              const std::string &prefix = "")
{
    WakeUps w;
    for (const auto &[tid, thread] : after) {
        const auto earlier = before.find(tid);
        const std::uint64_t from = earlier == before.end() ? 0 : earlier->second.voluntary;
        const std::uint64_t n = thread.voluntary - from;
        w.all += n;
        if (!prefix.empty() && thread.name.rfind(prefix, 0) == 0) {
            w.named += n;
            w.namedThreadsWoken += n > 0;
        }
    }
    return w;
}

}  // namespace benchfigures
