#include "interruptsignal.h"

// System
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace velmora::cli {

namespace {

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_raised = 0;
struct sigaction g_oldInt;
struct sigaction g_oldTerm;

extern "C" void OnSignal(int)
{
    g_raised = 1;
    if (g_pipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = write(g_pipe[1], &byte, 1);
    }
}

}  // namespace

InterruptSignal::InterruptSignal()
{
    g_raised = 0;
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_pipe[0] = g_pipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, &g_oldInt);
    sigaction(SIGTERM, &action, &g_oldTerm);
}

InterruptSignal::~InterruptSignal()
{
    sigaction(SIGINT, &g_oldInt, nullptr);
    sigaction(SIGTERM, &g_oldTerm, nullptr);
    for (int &fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

int InterruptSignal::fd() const
{
    return g_pipe[0];
}

bool InterruptSignal::raised() const
{
    return g_raised != 0;
}

}  // namespace velmora::cli
