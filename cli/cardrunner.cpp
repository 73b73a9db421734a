#include "cardrunner.h"

// Standard library
#include <cstdio>
#include <utility>

// System
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "cardreport.h"

namespace velmora::cli {

CardRunner::CardRunner(CardOptions options) : options_(std::move(options)) {}

CardRunner::~CardRunner()
{
    close();
}

void CardRunner::Post(void *context, std::uint32_t message, std::uintptr_t, std::intptr_t)
{
    auto *self = static_cast<CardRunner *>(context);
    if (message != BQ_MSG_NOTIFY)
        return;
    self->posted_.fetch_add(1);
    self->signal();
}

void CardRunner::signal()
{
    // Counted first and looked at after the main thread said it waits (both in one order),
    // so a post either finds it waiting or is seen by it before it sleeps. One write wakes
    // it; the posts until it is up are counted only.
    if (!waiting_.load() || signalled_.exchange(true))
        return;
    const std::uint64_t one = 1;
    // The counter cannot overflow in practice (2^64 - 2 posts), so a failed write means
    // the descriptor is gone, which happens only after close.
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

void CardRunner::wakeUp()
{
    wakeUps_.fetch_add(1);
    signal();
}

void CardRunner::nap(std::chrono::milliseconds ms)
{
    if (interrupted())
        return;
    pollfd fd{interrupt_ ? interrupt_->fd() : -1, POLLIN, 0};
    poll(&fd, fd.fd >= 0 ? 1 : 0, static_cast<int>(ms.count()));
}

bool CardRunner::open(std::int32_t traceMode)
{
    interrupt_ = std::make_unique<InterruptSignal>();
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        std::perror("velmora-cli: eventfd");
        std::fprintf(stderr, "%s\n", kInitializeErrorText);
        return false;
    }
    window_.post = &CardRunner::Post;
    window_.context = this;
    ExportCardChoice(options_);
    session_ = BQ_Open(options_.ioAddress, options_.mode, traceMode, kChannelDepth, &window_,
                       BQ_MSG_NOTIFY);
    if (!session_) {
        std::fprintf(stderr, "%s\n", kInitializeErrorText);
        return false;
    }
    return true;
}

std::optional<CardRunner::Clock::time_point> CardRunner::DeadlineAfter(std::optional<double> seconds)
{
    if (!seconds)
        return std::nullopt;
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*seconds));
}

CardRunner::Wake CardRunner::wait(std::optional<Clock::time_point> deadline)
{
    for (;;) {
        if (interrupted())
            return Wake::Interrupted;
        if (posted_.load() > received_)
            return Wake::Notification;
        if (wakeUps_.load() != wakeUpsSeen_) {
            wakeUpsSeen_ = wakeUps_.load();
            return Wake::Other;
        }
        int timeoutMs = -1;
        if (deadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0)
                return Wake::Deadline;
            timeoutMs = left.count() > 60000 ? 60000 : static_cast<int>(left.count());
        }
        signalled_.store(false);
        waiting_.store(true);
        // What was posted before the flag was seen is seen here.
        if (posted_.load() == received_ && wakeUps_.load() == wakeUpsSeen_) {
            pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {interrupt_->fd(), POLLIN, 0}};
            poll(fds, interrupt_->fd() >= 0 ? 2 : 1, timeoutMs);
        }
        waiting_.store(false);
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t n = read(wakeFd_, &count, sizeof count);
    }
}

bool CardRunner::notificationWaiting()
{
    return posted_.load() > received_;
}

std::int32_t CardRunner::receive(FrameRecord &record)
{
    if (posted_.load() > received_)
        ++received_;
    return BQ_RecvFrom(session_, &record);
}

void CardRunner::close()
{
    if (session_) {
        BQ_Close(session_);
        session_ = nullptr;
    }
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
        wakeFd_ = -1;
    }
    interrupt_.reset();
    received_ = posted_.load();
}

}  // namespace velmora::cli
