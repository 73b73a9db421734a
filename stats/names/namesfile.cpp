#include "namesfile.h"

// Standard library
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

// System
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

// A line longer than this is refused (it holds no sensible entry).
constexpr std::size_t kMaxLineBytes = 1000;
constexpr std::size_t kMaxNameBytes = 100;
constexpr std::size_t kMaxKeyBytes = 32;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// 1 to maxDigits hex digits, nothing else.
std::optional<unsigned> ParseHex(std::string_view s, std::size_t maxDigits)
{
    if (s.empty() || s.size() > maxDigits)
        return std::nullopt;
    unsigned value = 0;
    for (char c : s) {
        const int d = HexDigit(c);
        if (d < 0)
            return std::nullopt;
        value = value * 16 + unsigned(d);
    }
    return value;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Well-formed UTF-8 without control characters (a tab is allowed).
const char *TextProblem(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t') || c == 0x7F)
                return "holds a control character; skipped";
            ++i;
            continue;
        }
        std::size_t extra;
        unsigned min;
        unsigned cp;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return "not UTF-8 text; skipped";
        }
        if (i + extra >= s.size())
            return "not UTF-8 text; skipped";
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return "not UTF-8 text; skipped";
            cp = cp << 6 | (cc & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return "not UTF-8 text; skipped";
        i += extra + 1;
    }
    return nullptr;
}

std::string Hex3(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%03X", value);
    return text;
}

class Reader {
public:
    explicit Reader(NamesLoad &out) : out_(out) {}

    void line(std::size_t number, std::string_view text)
    {
        number_ = number;
        const std::string_view start = Trim(text);
        if (start.empty() || start.front() == ';' || start.front() == '#')
            return;
        if (text.size() > kMaxLineBytes)
            return bad("longer than 1000 bytes; skipped");
        const std::string_view entry = Trim(text.substr(0, text.find(';')));
        if (const char *problem = TextProblem(entry))
            return bad(problem);
        if (entry.front() == '[')
            return section(entry);
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos)
            return bad("neither a [section] nor an entry KEY = NAME; skipped");
        const std::string_view key = Trim(entry.substr(0, equals));
        const std::string_view name = Trim(entry.substr(equals + 1));
        if (name.empty())
            return bad("no name after \"=\"; skipped");
        if (name.size() > kMaxNameBytes)
            return bad("a name longer than 100 bytes; skipped");
        switch (section_) {
        case Section::None:
            return bad("an entry before the first [units] or [commands UNIT] section; skipped");
        case Section::Unknown:
            return;
        case Section::Units:
            return unit(key, name);
        case Section::Commands:
            return command(key, name);
        }
    }

private:
    enum class Section { None, Unknown, Units, Commands };

    void bad(std::string message)
    {
        ++out_.problemCount;
        if (out_.problems.size() < NamesLoad::kMaxKeptProblems)
            out_.problems.push_back({number_, std::move(message)});
    }

    void section(std::string_view header)
    {
        if (header.back() != ']') {
            section_ = Section::Unknown;
            return bad("a section header without its closing \"]\"; its entries are skipped");
        }
        const std::string_view inside = Trim(header.substr(1, header.size() - 2));
        std::size_t split = 0;
        while (split < inside.size() && !IsBlank(inside[split]))
            ++split;
        const std::string_view word = inside.substr(0, split);
        const std::string_view rest = Trim(inside.substr(split));
        if (EqualsIgnoreCase(word, "units") && rest.empty()) {
            section_ = Section::Units;
            return;
        }
        if (EqualsIgnoreCase(word, "commands")) {
            if (const std::optional<unsigned> unit = ParseHex(rest, 3)) {
                section_ = Section::Commands;
                commandUnit_ = static_cast<std::uint16_t>(*unit);
                return;
            }
            section_ = Section::Unknown;
            return bad("no unit address of 1 to 3 hex digits after \"commands\"; the section's entries are skipped");
        }
        section_ = Section::Unknown;
        bad("an unknown section (not [units] or [commands UNIT]); its entries are skipped");
    }

    void unit(std::string_view key, std::string_view name)
    {
        const std::optional<unsigned> address = ParseHex(key, 3);
        if (!address)
            return bad("no unit address of 1 to 3 hex digits before \"=\"; skipped");
        if (!out_.names.addUnit(static_cast<std::uint16_t>(*address), std::string(name)))
            bad("unit " + Hex3(*address) + " named a second time; skipped, the first name stays");
    }

    void command(std::string_view key, std::string_view name)
    {
        std::optional<std::uint8_t> control;
        if (const std::size_t colon = key.find(':'); colon != std::string_view::npos) {
            const std::optional<unsigned> c = ParseHex(Trim(key.substr(0, colon)), 1);
            if (!c)
                return bad("no control value of one hex digit before \":\"; skipped");
            control = static_cast<std::uint8_t>(*c);
            key = Trim(key.substr(colon + 1));
        }
        std::vector<std::uint8_t> bytes;
        while (!key.empty()) {
            std::size_t end = 0;
            while (end < key.size() && !IsBlank(key[end]))
                ++end;
            const std::optional<unsigned> b = ParseHex(key.substr(0, end), 2);
            if (!b)
                return bad("a data byte that is not 1 or 2 hex digits; skipped");
            if (bytes.size() == kMaxKeyBytes)
                return bad("more than 32 data bytes; skipped");
            bytes.push_back(static_cast<std::uint8_t>(*b));
            key = Trim(key.substr(end));
        }
        if (bytes.empty())
            return bad("no data bytes before \"=\"; skipped");
        if (!out_.names.addCommand(commandUnit_, control, std::move(bytes), std::string(name)))
            bad("a command of unit " + Hex3(commandUnit_) + " named a second time; skipped, the first name stays");
    }

    NamesLoad &out_;
    std::size_t number_ = 0;
    Section section_ = Section::None;
    std::uint16_t commandUnit_ = 0;
};

NamesLoad Refused(std::string message)
{
    NamesLoad load;
    load.refusal = std::move(message);
    return load;
}

}  // namespace

NamesLoad ReadNamesText(std::string_view text)
{
    if (text.size() > kMaxNamesFileBytes)
        return Refused("is larger than 1 MiB, too large for a names file");
    if (text.find('\0') != std::string_view::npos)
        return Refused("holds NUL bytes: it is not a text file");
    NamesLoad load;
    load.loaded = true;
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    Reader reader(load);
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        reader.line(++number, line);
    }
    return load;
}

NamesLoad LoadNamesFile(const std::string &path)
{
    // Opened without waiting, so that a FIFO in its place cannot hold the program; then only
    // a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Refused(std::string("cannot be opened: ") + std::strerror(errno));
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return Refused(std::string("cannot be read: ") + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return Refused("is not a regular file");
    if (static_cast<unsigned long long>(info.st_size) > kMaxNamesFileBytes)
        return Refused("is larger than 1 MiB, too large for a names file");
    // One byte more than the limit tells a file that grew since.
    std::string text(kMaxNamesFileBytes + 1, '\0');
    std::size_t have = 0;
    while (have < text.size()) {
        const ssize_t n = ::read(fd, text.data() + have, text.size() - have);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Refused(std::string("cannot be read: ") + std::strerror(errno));
        }
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    text.resize(have);
    return ReadNamesText(text);
}

std::vector<std::string> NamesLoadReport(const NamesLoad &load, const std::string &path)
{
    std::vector<std::string> lines;
    if (!load.loaded) {
        lines.push_back(path + ": " + load.refusal + "; no names are used");
        return lines;
    }
    for (const NamesProblem &p : load.problems)
        lines.push_back(path + ":" + std::to_string(p.line) + ": " + p.message);
    if (load.problemCount > load.problems.size())
        lines.push_back(path + ": " + std::to_string(load.problemCount - load.problems.size()) +
                        " more bad lines skipped");
    return lines;
}

}  // namespace velmora
