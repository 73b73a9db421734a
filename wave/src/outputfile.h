// A waveform file written whole or not at all, through the platform's atomic file: until
// commit() (and after any failed write) an earlier file of that name stays as it was. A target
// that exists and is no regular file (a named pipe) is written in place. Writes are buffered.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Own
#include "platform/atomicfile.h"

namespace wave {

class OutputFile {
public:
    // Nullptr with `error` set ("FILE: Permission denied").
    static std::unique_ptr<OutputFile> Create(const std::string &path, std::string &error);

    const std::string &path() const { return path_; }
    // The target exists and is no regular file: it is written as it goes.
    bool inPlace() const { return inPlace_; }
    // The open file, for a library that writes it itself (libzip); what it writes counts only
    // when commit() follows, and a failure it meets is told with fail().
    int descriptor() const { return file_.fd(); }

    // False once a write failed (error() tells why), after which nothing is written.
    bool write(const void *bytes, std::size_t size);
    // Room for `size` bytes in the buffer, filled by the caller and taken by commit(end).
    char *reserve(std::size_t size);
    void commit(char *end) { used_ = std::size_t(end - buffer_.data()); }
    bool failed() const { return !error_.empty() || file_.failed(); }
    void fail(const std::string &what);

    // Writes out and gives the file its name; false when anything failed (the target is then
    // as it was).
    bool commit();

    // What failed, after "FILE: ".
    std::string error() const;

private:
    explicit OutputFile(const std::string &path) : path_(path), file_(path) {}
    bool flush();

    std::string path_;
    platform::AtomicFile file_;
    bool inPlace_ = false;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    std::string error_;
};

}  // namespace wave
