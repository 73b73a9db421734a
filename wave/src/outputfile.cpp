#include "outputfile.h"

// Standard library
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

// System
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wave {

namespace {

constexpr std::size_t kFlushBytes = std::size_t(1) << 16;

// A new file next to `target` (".name.PID-N.tmp"), with the permissions a new target would get
// or those of the target it replaces; -1 when none can be made.
int CreateTemporary(const std::string &target, const struct stat *existing, std::string &path)
{
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path t(target);
    const mode_t mode = existing ? (existing->st_mode & 07777) : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "." + t.filename().string() + "." + std::to_string(getpid()) +
                                 "-" + std::to_string(counter++) + ".tmp";
        path = (t.parent_path() / name).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            if (existing)
                fchmod(fd, mode);  // the umask does not narrow a replaced file's permissions
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::Create(const std::string &path, std::string &error)
{
    std::unique_ptr<OutputFile> file(new OutputFile);
    file->target_ = path;
    struct stat status;
    const bool exists = ::stat(path.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode)) {
        error = path + ": a folder";
        return nullptr;
    }
    if (exists && !S_ISREG(status.st_mode)) {
        file->fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    } else {
        // A link is followed: the file it names is replaced, the link stays.
        std::error_code ec;
        if (exists && std::filesystem::is_symlink(path, ec))
            file->target_ = std::filesystem::canonical(path, ec).string();
        file->fd_ = CreateTemporary(file->target_, exists ? &status : nullptr, file->temporary_);
        if (file->fd_ < 0)
            file->temporary_.clear();
    }
    if (file->fd_ < 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    file->buffer_.resize(2 * kFlushBytes);
    return file;
}

OutputFile::~OutputFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
}

void OutputFile::fail(int code)
{
    if (!failed_)
        error_ = target_ + ": " + std::strerror(code);
    failed_ = true;
}

bool OutputFile::flush()
{
    std::size_t done = 0;
    while (!failed_ && done < used_) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(n < 0 ? errno : EIO);
        else
            done += std::size_t(n);
    }
    used_ = 0;
    return !failed_;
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
    if (failed_ || fd_ < 0)
        return false;
    char *p = reserve(size);
    std::memcpy(p, bytes, size);
    used_ += size;
    return !failed_;
}

void OutputFile::closeDescriptor()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    used_ = 0;
}

bool OutputFile::commit()
{
    if (fd_ >= 0) {
        flush();
        if (::close(fd_) != 0)
            fail(errno);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        if (!failed_ && std::rename(temporary_.c_str(), target_.c_str()) != 0)
            fail(errno);
        if (failed_)
            ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    return !failed_;
}

}  // namespace wave
