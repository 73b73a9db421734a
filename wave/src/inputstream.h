// The bytes of a waveform file or stream, read in blocks with read(2): a regular file, a named
// pipe, or standard input ("-"). Whatever else a path names (a device, a folder, a socket) is
// refused, since reading it would never end or never start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace wave {

class InputStream {
public:
    // Nullptr with `error` set ("FILE: no such file", "FILE: not a regular file or pipe").
    static std::unique_ptr<InputStream> Open(const std::string &path, std::string &error);
    ~InputStream();
    InputStream(const InputStream &) = delete;
    InputStream &operator=(const InputStream &) = delete;

    // The name for messages: the path, or "standard input".
    const std::string &name() const { return name_; }
    // Data arrives as it is written (a pipe or standard input that is no file): a reader hands
    // on what it has before it waits for more.
    bool isLive() const { return live_; }
    // The descriptor, for a reader that needs the file itself (libzip).
    int descriptor() const { return fd_; }

    // One read(2) of at most `room` bytes: what is there, without waiting for `room` to fill.
    // 0 at the end; -1 on an error (error() tells it).
    std::ptrdiff_t readSome(char *into, std::size_t room);
    const std::string &error() const { return error_; }

private:
    InputStream(int fd, bool owned, bool live, std::string name);

    int fd_;
    bool owned_;
    bool live_;
    std::string name_;
    std::string error_;
};

// The unread part of an input stream in a buffer of fixed size: a reader looks at
// [begin, end), consumes what it has used, and fills when it needs more.
class InputBuffer {
public:
    InputBuffer(std::unique_ptr<InputStream> stream, std::size_t capacity);

    const char *begin() const { return buffer_.get() + begin_; }
    const char *end() const { return buffer_.get() + end_; }
    std::size_t size() const { return end_ - begin_; }
    void consume(const char *to) { begin_ = std::size_t(to - buffer_.get()); }
    // Moves the unread bytes to the front and reads once more (waiting on a pipe until some
    // bytes arrive). False at the end of the input, on an error, or when the buffer is full of
    // unread bytes (full() tells that).
    bool fill();
    bool full() const { return begin_ == 0 && end_ == capacity_; }
    bool atEnd() const { return ended_; }
    std::size_t capacity() const { return capacity_; }
    // The stream offset of begin(), for messages ("at byte N").
    std::uint64_t offset() const { return consumedBefore_ + begin_; }

    InputStream &stream() { return *stream_; }
    const InputStream &stream() const { return *stream_; }

private:
    std::unique_ptr<InputStream> stream_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::uint64_t consumedBefore_ = 0;
    bool ended_ = false;
};

}  // namespace wave
