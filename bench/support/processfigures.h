// What the benchmarks read of a process beside its processor time: the machine's load
// average, printed beside every figure (the machine is shared), and how often each thread of
// a process gave up its processor of its own accord (voluntary context switches), which
// counts its wake-ups.
#pragma once

// Standard library
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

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

struct ThreadSwitches {
    std::string name;
    std::uint64_t voluntary = 0;
};

// Every thread of process `pid` (0: this one) by thread id, with its name and voluntary
// context switches so far.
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
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                t.voluntary = std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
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
