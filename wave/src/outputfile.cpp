#include "outputfile.h"

// Standard library
#include <cstring>

// System
#include <sys/stat.h>

namespace wave {

namespace {

constexpr std::size_t kFlushBytes = std::size_t(1) << 16;

}  // namespace

std::unique_ptr<OutputFile> OutputFile::Create(const std::string &path, std::string &error)
{
    struct stat status;
    const bool special = ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
                         !S_ISDIR(status.st_mode);
    std::unique_ptr<OutputFile> file(new OutputFile(path));
    if (!file->file_.isOpen()) {
        error = path + ": " + (file->file_.error() == EISDIR ? "a folder" : file->file_.errorText());
        return nullptr;
    }
    file->inPlace_ = special;
    file->buffer_.resize(2 * kFlushBytes);
    return file;
}

void OutputFile::fail(const std::string &what)
{
    if (error_.empty())
        error_ = what;
}

std::string OutputFile::error() const
{
    if (!error_.empty())
        return path_ + ": " + error_;
    return file_.failed() ? path_ + ": " + file_.errorText() : std::string();
}

bool OutputFile::flush()
{
    const bool written = used_ == 0 || file_.write(buffer_.data(), used_);
    used_ = 0;
    return written && error_.empty();
}

char *OutputFile::reserve(std::size_t size)
{
    if (used_ + size > buffer_.size() || used_ >= kFlushBytes)
        flush();
    if (size > buffer_.size())
        buffer_.resize(size);
    return buffer_.data() + used_;
}

bool OutputFile::write(const void *bytes, std::size_t size)
{
    if (failed())
        return false;
    char *p = reserve(size);
    std::memcpy(p, bytes, size);
    used_ += size;
    return !failed();
}

bool OutputFile::commit()
{
    if (!flush() || failed()) {
        file_.discard();
        return false;
    }
    return file_.commit();
}

}  // namespace wave
