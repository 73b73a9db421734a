// Runs velmora-cli as a user does, for the command-line tests: through the shell with its
// output streams caught in files, or started directly and stopped with Ctrl-C.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace velmora::clitest {

struct Result {
    int status = -1;  // the exit status, -1 when the program did not exit by itself
    std::string out;
    std::string err;
};

// `text` as one word of a shell command line.
std::string Quote(const std::string &text);

std::string ReadFile(const std::filesystem::path &path);

std::vector<std::string> Lines(const std::string &text);

// Runs the shell command line `command` with its standard output and error going to files
// "stdout" and "stderr" in `folder`, and reads them back.
Result RunCommand(std::string command, const std::filesystem::path &folder);

// Starts `args` (the program's path first) with its stream `fd` (1 or 2) going to the file
// `path`; the process id, or -1 when it did not start.
pid_t Spawn(std::vector<std::string> args, int fd, const std::string &path);

// Starts `args` with its standard output and error going to the files `out` and `err`.
pid_t SpawnCaught(std::vector<std::string> args, const std::string &out, const std::string &err);

// Waits at most `bound` (stretched by VELMORA_TEST_TIME_SCALE) for `pid` to exit: its raw wait
// status, with its peak resident memory in KiB in `peakKiB`; -1, after killing it, when it
// did not exit in time.
int WaitForExit(pid_t pid, std::chrono::seconds bound, long *peakKiB = nullptr);

// Waits until `done` holds or `bound` (stretched by VELMORA_TEST_TIME_SCALE) has passed.
void WaitUntil(const std::function<bool()> &done, std::chrono::seconds bound);

// Sends SIGINT to `pid` and reaps it: the raw wait status, or -1 when it could not be reaped.
int InterruptAndWait(pid_t pid);

}  // namespace velmora::clitest
