// Buffered writing of the program's text files, with CR LF line ends and write errors kept.
// A file is written whole or not at all (platform::AtomicFile): a failed write (a full disk,
// the file size limit) or a crash never leaves a damaged file where a good one was, nor a
// temporary file beside it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Platform
#include "platform/atomicfile.h"

namespace velmora {

class TextFileWriter {
public:
    // Prepares to replace `path`; isOpen() tells whether that worked. A target that exists and
    // is no regular file (a device, a pipe) is written in place.
    explicit TextFileWriter(const std::string &path);
    // Without a successful close() the target stays as it was.
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter &) = delete;
    TextFileWriter &operator=(const TextFileWriter &) = delete;

    bool isOpen() const { return file_.isOpen(); }

    // Room for `size` characters; commit() with the number actually written.
    char *reserve(std::size_t size);
    void commit(char *end) { used_ = std::size_t(end - buffer_.data()); }

    void write(std::string_view text);
    void endLine() { write("\r\n"); }

    // Whether a write already failed; the rest of the text is then not written.
    bool failed() const { return failed_; }
    // What went wrong (the system's text), or empty.
    const std::string &error() const { return error_; }

    // Flushes, syncs and puts the file in the target's place; false when any write, the sync
    // or the replacing failed (the target is then as it was).
    bool close();
    // Drops what was written; the target stays as it was.
    void discard();

private:
    void flush();

    platform::AtomicFile file_;
    bool failed_ = false;
    std::string error_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

}  // namespace velmora
