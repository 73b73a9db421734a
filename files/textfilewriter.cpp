#include "textfilewriter.h"

// Standard library
#include <cstring>

namespace velmora {

namespace {

constexpr std::size_t kFlushSize = std::size_t(1) << 16;

}  // namespace

TextFileWriter::TextFileWriter(const std::string &path) : file_(std::fopen(path.c_str(), "wb"))
{
    buffer_.resize(kFlushSize * 2);
}

TextFileWriter::~TextFileWriter()
{
    close();
}

void TextFileWriter::flush()
{
    if (file_ != nullptr && used_ > 0 && std::fwrite(buffer_.data(), 1, used_, file_) != used_)
        failed_ = true;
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
        failed_ = true;
    file_ = nullptr;
    return !failed_;
}

}  // namespace velmora
