#include "inputstream.h"

// Standard library
#include <cerrno>
#include <cstring>

// System
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wave {

namespace {

// What a path or standard input may be for a waveform reader: "" when it may be read.
std::string RefusalOf(const struct stat &status, bool standardInput)
{
    if (S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode))
        return {};
    // Standard input may also be the socket a program was started with.
    if (standardInput && S_ISSOCK(status.st_mode))
        return {};
    if (S_ISDIR(status.st_mode))
        return "a folder";
    if (standardInput && S_ISCHR(status.st_mode) && isatty(STDIN_FILENO))
        return "a terminal: pipe a waveform into it";
    return "not a regular file or pipe";
}

}  // namespace

std::unique_ptr<InputStream> InputStream::Open(const std::string &path, std::string &error)
{
    struct stat status;
    if (path == "-") {
        const std::string name = "standard input";
        if (fstat(STDIN_FILENO, &status) != 0) {
            error = name + ": " + std::strerror(errno);
            return nullptr;
        }
        if (const std::string refusal = RefusalOf(status, true); !refusal.empty()) {
            error = name + ": " + refusal;
            return nullptr;
        }
        return std::unique_ptr<InputStream>(
            new InputStream(STDIN_FILENO, false, !S_ISREG(status.st_mode), name));
    }
    // Looked at before the open, which would wait for a device or a pipe's writer, and again
    // after it, in case the path was replaced meanwhile.
    if (::stat(path.c_str(), &status) != 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (const std::string refusal = RefusalOf(status, false); !refusal.empty()) {
        error = path + ": " + refusal;
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (fstat(fd, &status) != 0 || !RefusalOf(status, false).empty()) {
        ::close(fd);
        error = path + ": not a regular file or pipe";
        return nullptr;
    }
    return std::unique_ptr<InputStream>(new InputStream(fd, true, S_ISFIFO(status.st_mode), path));
}

InputStream::InputStream(int fd, bool owned, bool live, std::string name)
    : fd_(fd), owned_(owned), live_(live), name_(std::move(name))
{
}

InputStream::~InputStream()
{
    if (owned_)
        ::close(fd_);
}

std::ptrdiff_t InputStream::readSome(char *into, std::size_t room)
{
    for (;;) {
        const ssize_t n = ::read(fd_, into, room);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        error_ = name_ + ": " + std::strerror(errno);
        return -1;
    }
}

InputBuffer::InputBuffer(std::unique_ptr<InputStream> stream, std::size_t capacity)
    : stream_(std::move(stream)), buffer_(new char[capacity]), capacity_(capacity)
{
}

bool InputBuffer::fill()
{
    if (ended_)
        return false;
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        consumedBefore_ += begin_;
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == capacity_)
        return false;
    const std::ptrdiff_t n = stream_->readSome(buffer_.get() + end_, capacity_ - end_);
    if (n <= 0) {
        ended_ = true;
        return false;
    }
    end_ += std::size_t(n);
    return true;
}

}  // namespace wave
