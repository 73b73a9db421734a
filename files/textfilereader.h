// Buffered reading of the program's text files line by line, without copying the lines.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Line limits the readers pass to ReadFileLine.
inline constexpr std::size_t kHeaderLineLimit = 255;
inline constexpr std::size_t kRecordLineLimit = 1999;

class TextFileReader {
public:
    // Opens `path` for reading; isOpen() tells whether that worked. Only a regular file is
    // opened (a named pipe or a device is refused before it could block or never end), and
    // only as much of it is read as it held when it was opened.
    explicit TextFileReader(const std::string &path);
    // Reads the text held in memory (for tests and in-memory conversions).
    static TextFileReader fromText(std::string text);

    bool isOpen() const { return file_ != nullptr || !fromFile_; }
    // Why the file did not open (the system's text, or what the path names instead of a
    // regular file); empty when it opened.
    const std::string &openError() const { return openError_; }
    // Whether the file did not open because the path names a named pipe, a device or a
    // socket (a folder counts as missing).
    bool notRegularFile() const { return notRegular_; }

    // One line of at most limit - 1 characters, the line end counted as one character as a
    // text-mode read counts it; a longer line is continued by the next call. A line ends at
    // LF or CR LF; the line end is removed. False at end of file. `line` stays valid until
    // the next call.
    bool readLine(std::size_t limit, std::string_view &line);
    // One whole line, as readLine gives a line that fits; a line of more than limit - 1
    // characters is read to its end and dropped (`line` empty, `tooLong` true), so that its
    // rest never passes for a line of its own. False at end of file.
    bool readWholeLine(std::size_t limit, std::string_view &line, bool &tooLong);
    // How many of the lines still to be read are at least `minLength` characters long (their
    // line ends counted with them), without reading them: a cheap bound for a reader that
    // wants to know how many records may follow. A line longer than a read's limit counts once.
    std::size_t countLinesAhead(std::size_t minLength);

private:
    struct FileCloser {
        void operator()(std::FILE *file) const { std::fclose(file); }
    };

    TextFileReader() = default;
    // Makes at least `wanted` bytes available from pos_, or all that is left.
    void fill(std::size_t wanted);

    std::unique_ptr<std::FILE, FileCloser> file_;
    bool fromFile_ = false;
    std::string openError_;
    bool notRegular_ = false;
    // What is left to read of the size the file had when it was opened.
    std::size_t unread_ = 0;
    bool atEnd_ = false;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

// The program's line reader: as TextFileReader::readLine, into `line`.
bool ReadFileLine(std::string &line, std::size_t limit, TextFileReader &file);

}  // namespace velmora
