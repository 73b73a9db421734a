// Buffered writing of the program's text files, with CR LF line ends and write errors kept.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class TextFileWriter {
public:
    // Creates `path`, replacing an existing file; isOpen() tells whether that worked.
    explicit TextFileWriter(const std::string &path);
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter &) = delete;
    TextFileWriter &operator=(const TextFileWriter &) = delete;

    bool isOpen() const { return file_ != nullptr; }

    // Room for `size` characters; commit() with the number actually written.
    char *reserve(std::size_t size);
    void commit(char *end) { used_ = std::size_t(end - buffer_.data()); }

    void write(std::string_view text);
    void endLine() { write("\r\n"); }

    // Flushes and closes; false when any write or the close failed.
    bool close();

private:
    void flush();

    std::FILE *file_ = nullptr;
    bool failed_ = false;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

}  // namespace velmora
