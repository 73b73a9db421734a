#include "textfilewriter.h"

// Standard library
#include <cstring>

namespace velmora {

namespace {

// What is gathered before it goes to the file in one write.
constexpr std::size_t kFlushSize = std::size_t(1) << 16;

}  // namespace

TextFileWriter::TextFileWriter(const std::string &path) : file_(path)
{
    if (!file_.isOpen())
        error_ = file_.errorText();
    buffer_.resize(kFlushSize * 2);
}

TextFileWriter::~TextFileWriter()
{
    discard();
}

void TextFileWriter::flush()
{
    if (file_.isOpen() && !failed_ && used_ > 0 && !file_.write(buffer_.data(), used_)) {
        failed_ = true;
        error_ = file_.errorText();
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
    if (!file_.isOpen())
        return false;
    flush();
    if (!file_.commit()) {
        if (!failed_)
            error_ = file_.errorText();
        failed_ = true;
    }
    return !failed_;
}

void TextFileWriter::discard()
{
    file_.discard();
    used_ = 0;
}

}  // namespace velmora
