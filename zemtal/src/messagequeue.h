// A first-in first-out queue of fixed-size messages stored by copy in one growing ring: the
// commands from the caller to the worker.
#pragma once

// Standard library
#include <cstddef>
#include <vector>

namespace zemtal {

// Not thread safe; the channel guards each queue with its own mutex.
class MessageQueue {
public:
    explicit MessageQueue(std::size_t messageSize);

    std::size_t messageSize() const { return messageSize_; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    // Appends a copy of messageSize() bytes from `message`.
    void push(const void *message);
    // Copies the oldest message into `buffer` and removes it; false when empty.
    bool pop(void *buffer);
    // Removes the newest message (the sender's undo of its last push); false when empty.
    bool dropNewest();
    // Exchanges the contents (and the memory) of two queues of the same message size.
    void swap(MessageQueue &other) noexcept;

private:
    unsigned char *slot(std::size_t index);
    void grow();
    void releaseIfLarge();

    std::size_t messageSize_;
    std::vector<unsigned char> storage_;
    std::size_t capacity_ = 0;  // in messages
    std::size_t head_ = 0;      // slot of the oldest message
    std::size_t count_ = 0;
};

}  // namespace zemtal
