// Ctrl-C (SIGINT) and SIGTERM as an event that a poll loop can wait for: the handler only
// writes one byte into a pipe. A second signal ends the program the default way, so a
// command that hangs can still be killed.
#pragma once

namespace velmora::cli {

class InterruptSignal {
public:
    InterruptSignal();  // installs the handlers; one instance at a time
    ~InterruptSignal(); // restores the previous handlers
    InterruptSignal(const InterruptSignal &) = delete;
    InterruptSignal &operator=(const InterruptSignal &) = delete;

    // Readable once a signal arrived; -1 when the pipe could not be made.
    int fd() const;
    bool raised() const;
};

}  // namespace velmora::cli
