// The worker's notifications on their way to the caller: a first-in first-out queue of
// fixed-size messages, each kept as the difference from the message before it, in blocks of
// fixed size.
//
// The worker sends every notification from one message buffer, and a frame notification
// changes only the record's head and the bytes of its data, so most of a message equals the
// one before: kept whole, a capture at the bus's full rate stored and copied hundreds of
// megabytes a second, and a backlog of it took tens of megabytes. The blocks are taken from a
// store of spare ones and handed back to it when read, so a growing queue never moves what it
// holds (a queue that doubled its storage stopped its writer for a millisecond or more, in
// which the card's field buffer of a fast bus overflowed) and a steady one allocates nothing.
//
// The differences are taken against the message before in the order of the queue, so the
// encoding side (MessageEncoder, with the sender) and the decoding side (MessageDecoder, with
// the receiver) each see every message once, in order; the queue itself only holds the bytes.
// Not thread safe; the channel guards the queue's end it writes with its mutex and hands whole
// queues over with swap().
#pragma once

// Standard library
#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

namespace zemtal {

// Turns each message into its difference from the one before.
class MessageEncoder {
public:
    explicit MessageEncoder(std::size_t messageSize);

    std::size_t messageSize() const { return messageSize_; }
    // The longest encoding of one message.
    std::size_t maxEncodedSize() const;
    // Writes the difference of `message` from the message before into `out` (room for
    // maxEncodedSize() bytes); returns its length. The message becomes the one before.
    std::size_t encode(const void *message, unsigned char *out);

private:
    std::size_t messageSize_;
    std::vector<unsigned char> last_;  // whole words, the bytes past the message zero
};

// Turns the differences back into whole messages, in the same order.
class MessageDecoder {
public:
    explicit MessageDecoder(std::size_t messageSize);

    // Reads one encoding from `in` into `message` (messageSize bytes); returns its length.
    std::size_t decode(const unsigned char *in, void *message);

private:
    std::size_t messageSize_;
    std::vector<unsigned char> last_;
};

class NotificationQueue {
public:
    // Bytes of one block: a few hundred messages of a frame notification.
    static constexpr std::size_t kBlockBytes = 64 * 1024;

    // `maxRecord`: the longest record that will be pushed.
    explicit NotificationQueue(std::size_t maxRecord);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    // Room for a record of up to maxRecord bytes at the end; false when no memory is left.
    // The record is written there and then committed with its length.
    unsigned char *reserve();
    void commit(std::size_t length);
    // The oldest record, valid until pop(); null when empty.
    const unsigned char *front() const;
    // Removes the oldest record, of `length` bytes.
    void pop(std::size_t length);

    // Exchanges the contents and the memory of two queues of the same record size.
    void swap(NotificationQueue &other) noexcept;

private:
    struct Block {
        std::unique_ptr<unsigned char[]> bytes;
        std::size_t written = 0;
        std::size_t read = 0;
        std::size_t records = 0;  // written and not yet read
    };
    // Spare blocks kept for the next writes: room for a burst of thousands of frames.
    static constexpr std::size_t kSpareBlocks = 32;

    std::size_t maxRecord_;
    std::deque<Block> blocks_;  // oldest first
    std::vector<std::unique_ptr<unsigned char[]>> spare_;
    std::size_t count_ = 0;
};

}  // namespace zemtal
