// The program's token reader over a line in place: tokens are separated by blank, tab, CR
// and LF, the text ends at its end or at a NUL, and a token is cut to its first 11
// characters (the 12-character token buffers of the readers) while reading goes on after
// the whole token.
#pragma once

#include <cstddef>
#include <string_view>

namespace velmora {

namespace tokenkinds {

enum : unsigned char { kTokenChar, kSeparator, kEnd };

inline constexpr struct Table {
    unsigned char kind[256] = {};
    constexpr Table()
    {
        kind[0] = kEnd;
        kind[int(' ')] = kind[int('\t')] = kind[int('\r')] = kind[int('\n')] = kSeparator;
    }
} kTable{};

}  // namespace tokenkinds

class TokenReader {
public:
    static constexpr std::size_t kTokenChars = 11;

    explicit TokenReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    // The next token, or false when none is left.
    bool next(std::string_view &token)
    {
        while (p_ != end_ && Kind(*p_) == kSeparator)
            ++p_;
        if (p_ == end_ || Kind(*p_) == kEnd) {
            p_ = end_;
            return false;
        }
        const char *start = p_;
        while (p_ != end_ && Kind(*p_) == kTokenChar)
            ++p_;
        const std::size_t length = std::size_t(p_ - start);
        token = std::string_view(start, length < kTokenChars ? length : kTokenChars);
        return true;
    }

    static bool IsSeparator(char c) { return Kind(c) == kSeparator; }
    static bool IsTokenChar(char c) { return Kind(c) == kTokenChar; }

    // For readers that recognise a common layout themselves: skips separators and gives the
    // rest of the text (empty at its end or at a NUL); skip() then moves past what they took.
    std::string_view rest()
    {
        while (p_ != end_ && Kind(*p_) == kSeparator)
            ++p_;
        if (p_ != end_ && Kind(*p_) == kEnd)
            p_ = end_;
        return std::string_view(p_, std::size_t(end_ - p_));
    }
    void skip(std::size_t count) { p_ += count; }

private:
    static constexpr unsigned char kTokenChar = tokenkinds::kTokenChar;
    static constexpr unsigned char kSeparator = tokenkinds::kSeparator;
    static constexpr unsigned char kEnd = tokenkinds::kEnd;

    // One table look-up per character: the readers spend most of their time here.
    static unsigned char Kind(char c) { return tokenkinds::kTable.kind[static_cast<unsigned char>(c)]; }

    const char *p_;
    const char *end_;
};

}  // namespace velmora
