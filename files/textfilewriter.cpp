#include "textfilewriter.h"

// Standard library
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

// System
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

constexpr std::size_t kFlushSize = std::size_t(1) << 16;

// A new file next to `target` ("folder/.name.PID-N.tmp"), created with the permissions a new
// target would get, or those of the target it replaces. -1 when none can be created.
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
                fchmod(fd, mode);  // the umask does not narrow a file's own permissions
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

}  // namespace

TextFileWriter::TextFileWriter(const std::string &path) : target_(path)
{
    struct stat status;
    const bool exists = ::stat(path.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode)) {
        errno = EISDIR;
    } else if (exists && !S_ISREG(status.st_mode)) {
        file_ = std::fopen(path.c_str(), "wb");
    } else {
        // A link is followed: the file it names is replaced, the link stays.
        std::error_code ec;
        if (exists && std::filesystem::is_symlink(path, ec))
            target_ = std::filesystem::canonical(path, ec).string();
        const int fd = CreateTemporary(target_, exists ? &status : nullptr, temporary_);
        if (fd >= 0) {
            file_ = fdopen(fd, "wb");
            if (file_ == nullptr) {
                ::close(fd);
                ::unlink(temporary_.c_str());
            }
        }
        if (file_ == nullptr)
            temporary_.clear();
    }
    if (file_ == nullptr)
        error_ = std::strerror(errno);
    buffer_.resize(kFlushSize * 2);
}

TextFileWriter::~TextFileWriter()
{
    discard();
}

void TextFileWriter::fail(int error)
{
    if (!failed_)
        error_ = std::strerror(error);
    failed_ = true;
}

void TextFileWriter::flush()
{
    if (file_ != nullptr && !failed_ && used_ > 0) {
        errno = 0;
        if (std::fwrite(buffer_.data(), 1, used_, file_) != used_ || std::fflush(file_) != 0)
            fail(errno != 0 ? errno : EIO);
    }
    used_ = 0;
}

char *TextFileWriter::reserve(std::size_t size)
{
    if (used_ + size > buffer_.size() || used_ >= kFlushSize)
        flush();
    if (size > buffer_.size())
        buffer_.resize(size);
    return buffer_.data() + used_;
}

void TextFileWriter::write(std::string_view text)
{
    char *p = reserve(text.size());
    std::memcpy(p, text.data(), text.size());
    used_ += text.size();
}

bool TextFileWriter::close()
{
    if (file_ == nullptr)
        return false;
    flush();
    if (std::fclose(file_) != 0)
        fail(errno);
    file_ = nullptr;
    if (!temporary_.empty()) {
        if (!failed_ && std::rename(temporary_.c_str(), target_.c_str()) != 0)
            fail(errno);
        if (failed_)
            ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    return !failed_;
}

void TextFileWriter::discard()
{
    if (file_ == nullptr)
        return;
    std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

}  // namespace velmora
