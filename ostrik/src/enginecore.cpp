#include "enginecore.h"

namespace ostrik {

const char *KeyName(std::int32_t number)
{
    static constexpr const char *kNames[kKeyCount] = {
        "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "F1",   "F2",
        "F3", "F4", "F5", "F6", "F7", "F8", "F9", "UP", "DOWN", "LEFT", "RIGHT"};
    return number >= 0 && number < kKeyCount ? kNames[number] : nullptr;
}

void EngineCore::attachCard(CardSession *session)
{
    std::lock_guard lock(cardMutex_);
    session_ = session;
}

void EngineCore::detachCard()
{
    attachCard(nullptr);
}

bool EngineCore::hasCard() const
{
    std::lock_guard lock(cardMutex_);
    return session_ != nullptr;
}

std::int32_t EngineCore::send(const FrameRecord &frame)
{
    std::lock_guard lock(cardMutex_);
    return session_ != nullptr ? BQ_Send(session_, &frame) : 0;
}

std::int32_t EngineCore::armReception()
{
    std::lock_guard lock(cardMutex_);
    return session_ != nullptr ? BQ_RecvBit(session_) : 0;
}

std::int32_t EngineCore::frameWaiting()
{
    std::lock_guard lock(cardMutex_);
    return session_ != nullptr ? BQ_RCheck(session_) : 0;
}

std::int32_t EngineCore::takeFrame(FrameRecord &frame)
{
    std::lock_guard lock(cardMutex_);
    return session_ != nullptr ? BQ_Recv(session_, &frame) : 0;
}

void EngineCore::setNotify(std::int32_t kind, NotifyWindow *window, std::uint32_t message)
{
    if (kind < 0 || kind >= static_cast<std::int32_t>(notify_.size()))
        return;
    std::lock_guard lock(notifyMutex_);
    notify_[static_cast<std::size_t>(kind)] = Notify{window, message};
}

void EngineCore::clearNotify()
{
    std::lock_guard lock(notifyMutex_);
    notify_.fill(Notify{});
}

void EngineCore::post(std::int32_t kind)
{
    if (kind < 0 || kind >= static_cast<std::int32_t>(notify_.size()))
        return;
    std::lock_guard lock(notifyMutex_);
    const Notify &target = notify_[static_cast<std::size_t>(kind)];
    if (target.window != nullptr && target.window->post != nullptr)
        target.window->post(target.window->context, target.message, 0, 0);
}

bool EngineCore::emit(std::int32_t kind, std::uint32_t ms, std::string_view text, bool byRun)
{
    static const std::atomic<bool> kNeverStop{false};
    const bool wait = byRun && outputWaits.load();
    return output.pushText(kind, ms, text, wait ? FullQueue::Wait : FullQueue::DropOldest,
                           byRun ? abortRequested : kNeverStop, [this, kind] { post(kind); });
}

EngineCore::KeyTaken EngineCore::pushKey(VirtualKey key)
{
    {
        std::lock_guard lock(mutex_);
        if (!running_)
            return KeyTaken::NoRun;
        if (keys_.size() >= kMaxWaitingKeys)
            return KeyTaken::Full;
        keys_.push_back(key);
        ++keySerial_;
    }
    wake_.notify_all();
    return KeyTaken::Yes;
}

std::optional<VirtualKey> EngineCore::popKey()
{
    std::lock_guard lock(mutex_);
    if (keys_.empty())
        return std::nullopt;
    const VirtualKey key = keys_.front();
    keys_.pop_front();
    return key;
}

std::uint64_t EngineCore::keySerial() const
{
    std::lock_guard lock(mutex_);
    return keySerial_;
}

void EngineCore::clearKeys()
{
    std::lock_guard lock(mutex_);
    keys_.clear();
}

void EngineCore::waitUntil(Clock::time_point deadline, std::uint64_t serial)
{
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, deadline, [this, serial] {
        return abortRequested.load(std::memory_order_relaxed) || keySerial_ != serial;
    });
}

void EngineCore::requestAbort()
{
    {
        std::lock_guard lock(mutex_);
        abortRequested.store(true, std::memory_order_relaxed);
    }
    wake_.notify_all();
    output.wake();
}

void EngineCore::setRunning(bool running)
{
    {
        std::lock_guard lock(mutex_);
        running_ = running;
    }
    runEnded_.notify_all();
}

bool EngineCore::running() const
{
    std::lock_guard lock(mutex_);
    return running_;
}

bool EngineCore::waitForRunEnd(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return runEnded_.wait_for(lock, timeout, [this] { return !running_; });
}

}  // namespace ostrik
