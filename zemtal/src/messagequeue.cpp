#include "messagequeue.h"

// Standard library
#include <cstring>
#include <utility>

namespace zemtal {

namespace {

constexpr std::size_t InitialCapacity = 16;
// A queue emptied after a burst gives its memory back when it held more than this many
// (4.6 MB of 560-byte commands).
constexpr std::size_t KeptCapacity = 8192;

}  // namespace

MessageQueue::MessageQueue(std::size_t messageSize) : messageSize_(messageSize) {}

unsigned char *MessageQueue::slot(std::size_t index)
{
    return storage_.data() + ((head_ + index) % capacity_) * messageSize_;
}

void MessageQueue::grow()
{
    const std::size_t newCapacity = capacity_ == 0 ? InitialCapacity : capacity_ * 2;
    std::vector<unsigned char> bigger(newCapacity * messageSize_);
    for (std::size_t i = 0; i < count_; ++i)
        std::memcpy(bigger.data() + i * messageSize_, slot(i), messageSize_);
    storage_.swap(bigger);
    capacity_ = newCapacity;
    head_ = 0;
}

void MessageQueue::releaseIfLarge()
{
    if (count_ == 0 && capacity_ > KeptCapacity) {
        std::vector<unsigned char>().swap(storage_);
        capacity_ = 0;
        head_ = 0;
    }
}

void MessageQueue::push(const void *message)
{
    if (count_ == capacity_)
        grow();
    std::memcpy(slot(count_), message, messageSize_);
    ++count_;
}

bool MessageQueue::pop(void *buffer)
{
    if (count_ == 0)
        return false;
    std::memcpy(buffer, slot(0), messageSize_);
    head_ = (head_ + 1) % capacity_;
    --count_;
    releaseIfLarge();
    return true;
}

bool MessageQueue::dropNewest()
{
    if (count_ == 0)
        return false;
    --count_;
    releaseIfLarge();
    return true;
}

void MessageQueue::swap(MessageQueue &other) noexcept
{
    std::swap(messageSize_, other.messageSize_);
    storage_.swap(other.storage_);
    std::swap(capacity_, other.capacity_);
    std::swap(head_, other.head_);
    std::swap(count_, other.count_);
}

}  // namespace zemtal
