#include "textfilereader.h"

// Standard library
#include <algorithm>
#include <cstring>
#include <memory>

// System
#include <sys/stat.h>
#include <unistd.h>

// Platform
#include "platform/regularfile.h"

namespace velmora {

namespace {

constexpr std::size_t kChunk = std::size_t(1) << 20;
// Limits beyond this are treated as this (a line is then continued by the next call).
constexpr std::size_t kLargestLimit = std::size_t(1) << 24;
// What countLinesAhead reads of the file at a time.
constexpr std::size_t kCountChunk = std::size_t(1) << 16;

// Counts the lines of at least `minLength` characters, line end included, in text fed in
// pieces.
class LineCounter {
public:
    explicit LineCounter(std::size_t minLength) : minLength_(minLength) {}

    void feed(const char *text, std::size_t size)
    {
        const char *end = text + size;
        while (text != end) {
            const auto *lf = static_cast<const char *>(std::memchr(text, '\n', std::size_t(end - text)));
            if (lf == nullptr) {
                run_ += std::size_t(end - text);
                return;
            }
            run_ += std::size_t(lf - text) + 1;
            if (run_ >= minLength_)
                ++count_;
            run_ = 0;
            text = lf + 1;
        }
    }

    // The last line may lack its line end; it counts as if it had one.
    std::size_t finish() const { return count_ + (run_ > 0 && run_ + 1 >= minLength_ ? 1 : 0); }

private:
    std::size_t minLength_;
    std::size_t run_ = 0;
    std::size_t count_ = 0;
};

}  // namespace

TextFileReader::TextFileReader(const std::string &path)
    : fromFile_(true)
{
    file_.reset(platform::OpenRegularFileStream(path, openError_));
    struct stat status;
    if (file_ && fstat(fileno(file_.get()), &status) == 0)
        unread_ = std::size_t(status.st_size);
    else if (file_)
        file_.reset();
    // A folder counts as a file that is not there, as it always did.
    notRegular_ = file_ == nullptr && ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
                  !S_ISDIR(status.st_mode);
    atEnd_ = file_ == nullptr;
}

TextFileReader TextFileReader::fromText(std::string text)
{
    TextFileReader reader;
    reader.buffer_.assign(text.begin(), text.end());
    reader.end_ = reader.buffer_.size();
    reader.atEnd_ = true;
    return reader;
}

void TextFileReader::fill(std::size_t wanted)
{
    if (atEnd_ || end_ - pos_ >= wanted)
        return;
    if (end_ > pos_)
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
    const std::size_t size = std::max(kChunk, wanted * 2);
    if (buffer_.size() < size)
        buffer_.resize(size);
    while (!atEnd_ && end_ < wanted) {
        const std::size_t room = std::min(buffer_.size() - end_, unread_);
        const std::size_t got = room > 0 ? std::fread(buffer_.data() + end_, 1, room, file_.get()) : 0;
        end_ += got;
        unread_ -= got;
        if (got == 0)
            atEnd_ = true;
    }
}

bool TextFileReader::readLine(std::size_t limit, std::string_view &line)
{
    const std::size_t maxChars = std::clamp<std::size_t>(limit, 2, kLargestLimit) - 1;
    // Up to maxChars characters, a CR and the LF.
    fill(maxChars + 2);
    if (pos_ == end_)
        return false;
    const char *start = buffer_.data() + pos_;
    const std::size_t available = end_ - pos_;
    const std::size_t window = std::min(available, maxChars + 1);
    const auto *lf = static_cast<const char *>(std::memchr(start, '\n', window));
    if (lf != nullptr) {
        std::size_t length = std::size_t(lf - start);
        // The CR of a CR LF is part of the line end and does not count against the limit.
        if (length > 0 && start[length - 1] == '\r')
            --length;
        if (length < maxChars) {
            line = std::string_view(start, length);
            pos_ += std::size_t(lf - start) + 1;
            return true;
        }
    }
    const std::size_t length = std::min(available, maxChars);
    line = std::string_view(start, length);
    pos_ += length;
    return true;
}

bool TextFileReader::readWholeLine(std::size_t limit, std::string_view &line, bool &tooLong)
{
    tooLong = false;
    if (!readLine(limit, line))
        return false;
    const std::size_t maxChars = std::clamp<std::size_t>(limit, 2, kLargestLimit) - 1;
    if (line.size() < maxChars)
        return true;
    // A piece of the full length: the line fits when its end follows at once. readLine made
    // maxChars + 2 bytes available, so the end is already in the buffer if it is there.
    const char *next = buffer_.data() + pos_;
    const std::size_t available = end_ - pos_;
    if (available == 0)
        return true;
    if (next[0] == '\n') {
        ++pos_;
        return true;
    }
    if (available >= 2 && next[0] == '\r' && next[1] == '\n') {
        pos_ += 2;
        return true;
    }
    tooLong = true;
    line = std::string_view();
    for (;;) {
        const auto *lf = static_cast<const char *>(std::memchr(buffer_.data() + pos_, '\n', end_ - pos_));
        if (lf != nullptr) {
            pos_ = std::size_t(lf - buffer_.data()) + 1;
            return true;
        }
        pos_ = end_;
        fill(1);
        if (pos_ == end_)
            return true;
    }
}

std::size_t TextFileReader::countLinesAhead(std::size_t minLength)
{
    LineCounter counter(minLength);
    counter.feed(buffer_.data() + pos_, end_ - pos_);
    if (!atEnd_ && file_) {
        // Read beside the stream, from where it stands, without moving it.
        const int fd = fileno(file_.get());
        off_t at = ftello(file_.get());
        const std::unique_ptr<char[]> chunk(new char[kCountChunk]);
        for (std::size_t left = unread_; at >= 0 && left > 0;) {
            const ssize_t got = pread(fd, chunk.get(), std::min(kCountChunk, left), at);
            if (got <= 0)
                break;
            counter.feed(chunk.get(), std::size_t(got));
            at += got;
            left -= std::size_t(got);
        }
    }
    return counter.finish();
}

bool ReadFileLine(std::string &line, std::size_t limit, TextFileReader &file)
{
    std::string_view view;
    if (!file.readLine(limit, view))
        return false;
    line.assign(view);
    return true;
}

}  // namespace velmora
