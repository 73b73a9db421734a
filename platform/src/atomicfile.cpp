#include "platform/atomicfile.h"

// Standard library
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// System
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Names tried for a named temporary before giving up.
constexpr int kNameAttempts = 100;
// Where an open unnamed file can be reached by name, to link it into its folder.
constexpr const char *kOwnFileDescriptors = "/proc/self/fd";
constexpr const char *kTemporarySuffix = ".tmp";

// ".name." : every temporary for the target "name" starts so; ".name.PID-N.tmp" in full.
std::string TemporaryPrefix(const std::string &fileName)
{
    std::string prefix = ".";
    prefix += fileName;
    prefix += '.';
    return prefix;
}

std::string TemporaryName(const std::string &folder, const std::string &fileName)
{
    static std::atomic<unsigned> counter{0};
    return (std::filesystem::path(folder) /
            (TemporaryPrefix(fileName) + std::to_string(getpid()) + "-" +
             std::to_string(counter++) + kTemporarySuffix))
        .string();
}

// The writer's process id in the temporary name `entry` of `fileName`, or 0 when `entry` is
// no such name.
pid_t WriterOfTemporary(const std::string &entry, const std::string &fileName)
{
    const std::string prefix = TemporaryPrefix(fileName);
    const std::size_t suffixLength = std::strlen(kTemporarySuffix);
    if (entry.size() <= prefix.size() + suffixLength || entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - suffixLength, suffixLength, kTemporarySuffix) != 0)
        return 0;
    const std::string middle = entry.substr(prefix.size(), entry.size() - prefix.size() - suffixLength);
    const std::size_t dash = middle.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == middle.size() ||
        middle.find_first_not_of("0123456789-") != std::string::npos ||
        middle.find('-', dash + 1) != std::string::npos || dash > 9)
        return 0;
    return pid_t(std::atol(middle.substr(0, dash).c_str()));
}

// Removes the temporaries of `fileName` that writers which have since died left behind (a
// kill or a power cut between the naming of a temporary and its rename). A live writer's
// temporary, ours included, stays.
void RemoveStaleTemporaries(const std::string &folder, const std::string &fileName)
{
    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const pid_t writer = WriterOfTemporary(entry->d_name, fileName);
        if (writer <= 0 || writer == getpid())
            continue;
        if (::kill(writer, 0) != 0 && errno == ESRCH)
            ::unlinkat(dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// Makes the folder's entries last through a power cut. A file system that cannot sync a
// folder (EINVAL) keeps its entries by other means.
bool SyncFolder(const std::string &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

}  // namespace

void ReportFileSizeLimitAsError()
{
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

AtomicFile::AtomicFile(const std::string &path, Temporary temporary) : target_(path)
{
    struct stat status;
    const bool exists = ::stat(path.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode)) {
        fail(EISDIR);
        return;
    }
    if (exists && !S_ISREG(status.st_mode)) {
        // Without O_NONBLOCK the open of a named pipe waits for a reader that may never
        // come; without one it fails (ENXIO) instead.
        inPlace_ = true;
        fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            fail(errno);
        else
            ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        return;
    }
    std::error_code ec;
    if (exists && std::filesystem::is_symlink(path, ec))
        target_ = std::filesystem::canonical(path, ec).string();
    const std::filesystem::path targetPath(target_);
    folder_ = targetPath.parent_path().string();
    if (folder_.empty())
        folder_ = ".";
    const std::string fileName = targetPath.filename().string();
    RemoveStaleTemporaries(folder_, fileName);

    // A new file gets what the umask leaves of read and write for all; a replaced one keeps
    // its own permissions, which the umask does not narrow.
    const mode_t mode = exists ? (status.st_mode & 07777) : 0666;
    if (temporary == Temporary::Unnamed && ::access(kOwnFileDescriptors, X_OK) == 0) {
        fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            unnamed_ = true;
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            // The folder refuses any new file (missing, read-only, no permission).
            fail(errno);
            return;
        }
    }
    for (int attempt = 0; fd_ < 0 && attempt < kNameAttempts; ++attempt) {
        temporary_ = TemporaryName(folder_, fileName);
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        temporary_.clear();
        fail(errno);
        return;
    }
    if (exists)
        ::fchmod(fd_, mode);
}

AtomicFile::~AtomicFile()
{
    discard();
}

void AtomicFile::fail(int error)
{
    if (error_ == 0)
        error_ = error != 0 ? error : EIO;
}

std::string AtomicFile::errorText() const
{
    return error_ != 0 ? std::string(std::strerror(error_)) : std::string();
}

bool AtomicFile::write(const void *data, std::size_t size)
{
    if (fd_ < 0 || failed())
        return false;
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd_, p, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // Nothing written without an error is a full device.
            fail(written < 0 ? errno : ENOSPC);
            return false;
        }
        p += written;
        size -= std::size_t(written);
    }
    return true;
}

bool AtomicFile::placeNamed()
{
    // The temporary's name and data last before the target's name moves to it.
    if (!SyncFolder(folder_) || std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        fail(errno);
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    temporary_.clear();
    // The rename is done; the sync only hastens its reaching the disk, so its failure leaves
    // nothing to undo.
    SyncFolder(folder_);
    return true;
}

bool AtomicFile::placeUnnamed()
{
    const std::string self = std::string(kOwnFileDescriptors) + "/" + std::to_string(fd_);
    // Straight to the target's name while there is no file of that name.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        if (SyncFolder(folder_))
            return true;
        fail(errno);
        ::unlink(target_.c_str());
        return false;
    }
    if (errno != EEXIST) {
        fail(errno);
        return false;
    }
    // Else under a name of its own, which then replaces the target in one step.
    const std::string fileName = std::filesystem::path(target_).filename().string();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        temporary_ = TemporaryName(folder_, fileName);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return placeNamed();
        if (errno != EEXIST)
            break;
    }
    fail(errno);
    temporary_.clear();
    return false;
}

bool AtomicFile::commit()
{
    if (fd_ < 0)
        return false;
    if (failed()) {
        discard();
        return false;
    }
    if (inPlace_) {
        if (::close(fd_) != 0)
            fail(errno);
        fd_ = -1;
        return !failed();
    }
    if (::fsync(fd_) != 0) {
        fail(errno);
        discard();
        return false;
    }
    bool placed = false;
    if (unnamed_) {
        placed = placeUnnamed();
        ::close(fd_);
        fd_ = -1;
    } else {
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0) {
            fail(errno);
            ::unlink(temporary_.c_str());
            temporary_.clear();
        } else {
            placed = placeNamed();
        }
    }
    return placed;
}

void AtomicFile::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

}  // namespace platform
