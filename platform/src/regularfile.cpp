#include "platform/regularfile.h"

// Standard library
#include <cerrno>
#include <cstring>

// System
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "no file";
}

}  // namespace

std::string NotRegularFileKind(const std::string &path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return {};
    return KindOf(status.st_mode);
}

std::string NotRegularFileText(const std::string &kind)
{
    return "not a regular file (" + kind + ")";
}

int OpenRegularFile(const std::string &path, std::string &error)
{
    // Without O_NONBLOCK the open of a named pipe waits for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        error = NotRegularFileText(KindOf(status.st_mode));
        ::close(fd);
        return -1;
    }
    // Reads of a regular file wait for the disk as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::FILE *OpenRegularFileStream(const std::string &path, std::string &error)
{
    const int fd = OpenRegularFile(path, error);
    if (fd < 0)
        return nullptr;
    std::FILE *file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        error = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

}  // namespace platform
