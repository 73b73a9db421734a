#include "notificationqueue.h"

// Standard library
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace zemtal {

namespace {

// A message is compared word by word; a bit per word says which words follow.
constexpr std::size_t kWord = sizeof(std::uint64_t);
constexpr std::size_t kBitsPerByte = 8;

std::size_t WordsOf(std::size_t messageSize)
{
    return (messageSize + kWord - 1) / kWord;
}

std::size_t MapBytesOf(std::size_t messageSize)
{
    return (WordsOf(messageSize) + kBitsPerByte - 1) / kBitsPerByte;
}

}  // namespace

MessageEncoder::MessageEncoder(std::size_t messageSize)
    : messageSize_(messageSize), last_(WordsOf(messageSize) * kWord, 0)
{
}

std::size_t MessageEncoder::maxEncodedSize() const
{
    return MapBytesOf(messageSize_) + WordsOf(messageSize_) * kWord;
}

std::size_t MessageEncoder::encode(const void *message, unsigned char *out)
{
    const auto *bytes = static_cast<const unsigned char *>(message);
    // The words of the message; the last one may be partial and is read with zeros after it,
    // as last_ holds it. Whole words are copied with a fixed length, which the compiler turns
    // into single loads and stores.
    const std::size_t whole = messageSize_ / kWord;
    const std::size_t words = WordsOf(messageSize_);
    unsigned char *map = out;
    std::memset(map, 0, MapBytesOf(messageSize_));
    unsigned char *next = out + MapBytesOf(messageSize_);
    unsigned char *last = last_.data();
    for (std::size_t i = 0; i < words; ++i) {
        std::uint64_t now = 0;
        if (i < whole)
            std::memcpy(&now, bytes + i * kWord, kWord);
        else
            std::memcpy(&now, bytes + i * kWord, messageSize_ - i * kWord);
        std::uint64_t before;
        std::memcpy(&before, last + i * kWord, kWord);
        if (now == before)
            continue;
        map[i / kBitsPerByte] |= static_cast<unsigned char>(1u << (i % kBitsPerByte));
        std::memcpy(next, &now, kWord);
        std::memcpy(last + i * kWord, &now, kWord);
        next += kWord;
    }
    return static_cast<std::size_t>(next - out);
}

MessageDecoder::MessageDecoder(std::size_t messageSize)
    : messageSize_(messageSize), last_(WordsOf(messageSize) * kWord, 0)
{
}

std::size_t MessageDecoder::decode(const unsigned char *in, void *message)
{
    const std::size_t mapBytes = MapBytesOf(messageSize_);
    const unsigned char *next = in + mapBytes;
    unsigned char *last = last_.data();
    // Only the words whose bit is set changed: the map is walked a byte at a time, each set
    // bit found directly.
    for (std::size_t b = 0; b < mapBytes; ++b) {
        for (unsigned bits = in[b]; bits != 0; bits &= bits - 1) {
            const std::size_t i = b * kBitsPerByte + static_cast<std::size_t>(std::countr_zero(bits));
            std::memcpy(last + i * kWord, next, kWord);
            next += kWord;
        }
    }
    std::memcpy(message, last, messageSize_);
    return static_cast<std::size_t>(next - in);
}

NotificationQueue::NotificationQueue(std::size_t maxRecord) : maxRecord_(maxRecord) {}

unsigned char *NotificationQueue::reserve()
{
    if (blocks_.empty() || blocks_.back().written + maxRecord_ > kBlockBytes) {
        Block block;
        if (!spare_.empty()) {
            block.bytes = std::move(spare_.back());
            spare_.pop_back();
        } else {
            block.bytes.reset(new (std::nothrow) unsigned char[std::max(kBlockBytes, maxRecord_)]);
            if (!block.bytes)
                return nullptr;
        }
        try {
            blocks_.push_back(std::move(block));
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
    }
    Block &last = blocks_.back();
    return last.bytes.get() + last.written;
}

void NotificationQueue::commit(std::size_t length)
{
    Block &last = blocks_.back();
    last.written += length;
    ++last.records;
    ++count_;
}

const unsigned char *NotificationQueue::front() const
{
    if (count_ == 0)
        return nullptr;
    // Blocks read to their end have gone, so the oldest record is in the first block.
    const Block &first = blocks_.front();
    return first.bytes.get() + first.read;
}

void NotificationQueue::pop(std::size_t length)
{
    Block &first = blocks_.front();
    first.read += length;
    --first.records;
    --count_;
    if (first.records > 0)
        return;
    if (blocks_.size() == 1) {
        // The block being written starts afresh.
        first.read = first.written = 0;
        return;
    }
    if (spare_.size() < kSpareBlocks)
        spare_.push_back(std::move(first.bytes));
    blocks_.pop_front();
}

void NotificationQueue::swap(NotificationQueue &other) noexcept
{
    std::swap(maxRecord_, other.maxRecord_);
    blocks_.swap(other.blocks_);
    spare_.swap(other.spare_);
    std::swap(count_, other.count_);
}

}  // namespace zemtal
