#include "outputlog.h"

#include <algorithm>

namespace velmora {

void OutputLog::appendLine(std::string_view text)
{
    std::string formatted;
    formatted.reserve(text.size() + 4);
    formatted.append(text);
    formatted.append("   \n");
    append(formatted);
}

void OutputLog::append(std::string_view formatted)
{
    std::string_view text = formatted.substr(0, std::min(formatted.size(), kFormatBufferSize - 1));
    // The text ends at its first NUL, as a formatted C string does.
    text = text.substr(0, text.find('\0'));
    if (text.empty())
        return;
    if (lineCount() > kMaxLines)
        clear();
    const bool endsWithLineFeed = text.back() == '\n';
    if (endsWithLineFeed)
        text.remove_suffix(1);
    text_.append(text);
    lineFeeds_ += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    if (endsWithLineFeed) {
        text_.append("\r\n");
        ++lineFeeds_;
    }
}

void OutputLog::clear()
{
    text_.clear();
    lineFeeds_ = 0;
    ++generation_;
}

}  // namespace velmora
