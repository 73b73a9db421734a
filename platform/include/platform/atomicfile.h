// Replacing a file whole or not at all. The new text goes to a temporary file in the target's
// folder that has no name (or, where the folder's file system cannot hold an unnamed file, a
// name of our own that the next write beside it removes once its writer has died); its data
// and the folder are synced before it takes the target's name. A crash at any point therefore
// leaves the earlier file or the new one, whole, and no litter; a failed write (a full disk,
// the file size limit) reports the error and leaves the earlier file as it was.
//
// Use:
//     platform::AtomicFile file(path);
//     if (!file.isOpen()) { report file.errorText(); return; }
//     file.write(block);  ...            // write in blocks: each write is a system call
//     if (!file.commit()) { report file.errorText(); }   // the earlier file is then as it was
// Without a successful commit() (an early return, an exception) the target stays as it was.
// A program calls ReportFileSizeLimitAsError() once at start, so that a file size limit fails
// a write instead of killing the process.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// A write beyond the file size limit (ulimit -f) then fails with EFBIG, as a write on a full
// disk fails with ENOSPC, instead of ending the process with SIGXFSZ. Process-wide.
void ReportFileSizeLimitAsError();

class AtomicFile {
public:
    // How the new text waits for its name: in an unnamed file where the folder allows one,
    // else in a named one; tests choose Named to cover file systems without unnamed files.
    enum class Temporary { Unnamed, Named };

    // Prepares to replace `path`; isOpen() tells whether that worked. A link is followed: the
    // file it names is replaced and the link stays. A target that exists and is no regular
    // file (a device, a pipe) is written in place, a pipe only while a reader has it open
    // (the open never waits for one); a folder is refused.
    explicit AtomicFile(const std::string &path, Temporary temporary = Temporary::Unnamed);
    // Without a successful commit() the target stays as it was.
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // The open file, for writers that hand it to a library; -1 when not open.
    int fd() const { return fd_; }

    // Writes all of `size` bytes; false when this or an earlier write failed (the rest is
    // then not written and commit() fails).
    bool write(const void *data, std::size_t size);
    bool write(std::string_view text) { return write(text.data(), text.size()); }

    // Syncs the data and puts the file in the target's place; false when a write, the sync
    // or the replacing failed, and the target is then as it was.
    bool commit();
    // Drops what was written; the target stays as it was.
    void discard();

    // Whether a write or the opening failed, and the failure's errno (0 when none).
    bool failed() const { return error_ != 0; }
    int error() const { return error_; }
    // The system's text of the failure, or empty.
    std::string errorText() const;
    // The file that a commit replaces (the target of a link).
    const std::string &target() const { return target_; }

private:
    void fail(int error);
    bool placeUnnamed();
    bool placeNamed();

    int fd_ = -1;
    std::string target_;
    std::string folder_;
    std::string temporary_;  // the named temporary, if any
    bool inPlace_ = false;   // a device or pipe, written directly
    bool unnamed_ = false;
    int error_ = 0;
};

}  // namespace platform
