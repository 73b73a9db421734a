// The program's token reader over a line in place: tokens are separated by blank, tab, CR
// and LF, the text ends at its end or at a NUL, and a token is cut to its first 11
// characters (the 12-character token buffers of the readers) while reading goes on after
// the whole token.
#pragma once

#include <cstddef>
#include <string_view>

namespace velmora {

class TokenReader {
public:
    static constexpr std::size_t kTokenChars = 11;

    explicit TokenReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    // The next token, or false when none is left.
    bool next(std::string_view &token)
    {
        while (p_ != end_ && IsSeparator(*p_))
            ++p_;
        if (p_ == end_ || *p_ == '\0') {
            p_ = end_;
            return false;
        }
        const char *start = p_;
        while (p_ != end_ && *p_ != '\0' && !IsSeparator(*p_))
            ++p_;
        const std::size_t length = std::size_t(p_ - start);
        token = std::string_view(start, length < kTokenChars ? length : kTokenChars);
        return true;
    }

    static bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

private:
    const char *p_;
    const char *end_;
};

}  // namespace velmora
