// Runs part of a test as on a full disk.
#pragma once

#include <csignal>
#include <cstddef>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::test {

// Runs `body` in a child process whose files cannot grow beyond `bytes`, as on a full disk
// (a write beyond the limit fails with EFBIG), and returns what `body` returned.
inline bool RunOnAFullDisk(std::size_t bytes, const std::function<bool()> &body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace velmora::test
