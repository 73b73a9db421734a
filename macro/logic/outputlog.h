// The text of one output window under its append rule: the text is formatted into a buffer
// of 1024 characters, a line feed at its end becomes CR LF, and a text box that holds more
// than 100 lines (the empty line after a final line feed counts) is emptied before the text
// goes in. Text always goes in at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

class OutputLog {
public:
    static constexpr int kMaxLines = 100;
    static constexpr std::size_t kFormatBufferSize = 1024;

    // Appends one engine line as "%s   \n".
    void appendLine(std::string_view text);
    // Appends already formatted text (cut to what the buffer holds).
    void append(std::string_view formatted);
    void clear();

    const std::string &text() const { return text_; }
    // Lines as the text box counts them: one more than its line feeds.
    int lineCount() const { return lineFeeds_ + 1; }
    // Counts the emptyings, so a view knows whether it can append the new tail.
    std::uint64_t generation() const { return generation_; }

private:
    std::string text_;
    int lineFeeds_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace velmora
