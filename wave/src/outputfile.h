// A waveform file written whole or not at all: the bytes go to a temporary file in the target's
// folder, which takes the target's name only at commit(), so until then (and after any failed
// write) an earlier file of that name stays as it was. A target that exists and is no regular
// file (a named pipe) is written in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wave {

class OutputFile {
public:
    // Nullptr with `error` set ("FILE: Permission denied").
    static std::unique_ptr<OutputFile> Create(const std::string &path, std::string &error);
    // Without a commit() the temporary file is removed.
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    const std::string &path() const { return target_; }
    // Where the bytes go until commit(): the temporary file, or the target written in place.
    const std::string &writtenPath() const { return temporary_.empty() ? target_ : temporary_; }
    bool inPlace() const { return temporary_.empty(); }

    // Buffered; false once a write failed (error() tells why), after which nothing is written.
    bool write(const void *bytes, std::size_t size);
    // Room for `size` bytes in the buffer, filled by the caller and taken by commit(end).
    char *reserve(std::size_t size);
    void commit(char *end) { used_ = std::size_t(end - buffer_.data()); }
    bool failed() const { return failed_; }

    // Writes out, closes and gives the file its name; false when anything failed (the target
    // is then as it was).
    bool commit();
    // The bytes were written by someone else into writtenPath() (libzip): close the descriptor
    // and let the file be replaced by what is there now.
    void closeDescriptor();

    const std::string &error() const { return error_; }

private:
    OutputFile() = default;
    bool flush();
    void fail(int code);

    int fd_ = -1;
    std::string target_;
    std::string temporary_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
    std::string error_;
};

}  // namespace wave
