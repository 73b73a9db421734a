// Pieces of the readers' messages.
#pragma once

#include <string>
#include <string_view>

namespace wave {

// Characters of a file's text quoted in a message before it is cut.
constexpr std::size_t kQuotedChars = 40;

// `text` in quotes, cut to kQuotedChars: "#12x".
inline std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text.substr(0, kQuotedChars)) + (text.size() > kQuotedChars ? "…" : "") + "\"";
}

}  // namespace wave
