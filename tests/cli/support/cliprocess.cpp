#include "cliprocess.h"

// Standard library
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

// System
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "../../support/testtime.h"

extern char **environ;

namespace velmora::clitest {

namespace fs = std::filesystem;

std::string Quote(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

Result RunCommand(std::string command, const fs::path &folder)
{
    const fs::path out = folder / "stdout", err = folder / "stderr";
    command += " >" + Quote(out) + " 2>" + Quote(err);
    Result result;
    const int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
}

pid_t Spawn(std::vector<std::string> args, int fd, const std::string &path)
{
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, fd, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

pid_t SpawnCaught(std::vector<std::string> args, const std::string &out, const std::string &err)
{
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

int WaitForExit(pid_t pid, std::chrono::seconds bound, long *peakKiB)
{
    const auto giveUp = std::chrono::steady_clock::now() + velmoratest::Scaled(bound);
    int raw = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &raw, WNOHANG, &usage);
        if (done == pid)
            break;
        if (done == -1)
            return -1;
        if (std::chrono::steady_clock::now() > giveUp) {
            kill(pid, SIGKILL);
            waitpid(pid, &raw, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (peakKiB != nullptr)
        *peakKiB = usage.ru_maxrss;
    return raw;
}

void WaitUntil(const std::function<bool()> &done, std::chrono::seconds bound)
{
    const auto giveUp = std::chrono::steady_clock::now() + velmoratest::Scaled(bound);
    while (!done() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

int InterruptAndWait(pid_t pid)
{
    kill(pid, SIGINT);
    int raw = 0;
    return waitpid(pid, &raw, 0) == pid ? raw : -1;
}

}  // namespace velmora::clitest
