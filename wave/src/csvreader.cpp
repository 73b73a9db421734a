#include "csvreader.h"

// Standard library
#include <cstring>
#include <string_view>
#include <vector>

// Own
#include "channelchoice.h"
#include "messagetext.h"

namespace wave {

namespace {

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The header's fields, unquoted ("a ""b""" is a "b").
std::vector<std::string> HeaderFields(std::string_view line, char delimiter)
{
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        const char c = i < line.size() ? line[i] : delimiter;
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && Trimmed(field).empty()) {
            field.clear();
            quoted = true;
        } else if (c == delimiter) {
            fields.emplace_back(Trimmed(field));
            field.clear();
        } else {
            field += c;
        }
    }
    return fields;
}

class CsvEdgeSource final : public EdgeSource {
public:
    explicit CsvEdgeSource(std::unique_ptr<InputBuffer> input) : in_(std::move(input)) {}

    bool open(const SourceOptions &options, std::string &error);

    std::uint32_t initialLevels() const override { return initialLevels_; }
    std::size_t read(Edge *out, std::size_t max) override;
    bool atEnd() const override { return ended_; }
    std::uint64_t timeReachedNs() const override { return timeReached_; }
    std::uint64_t sampleRateHz() const override { return 0; }
    std::vector<std::string> channelNames() const override { return names_; }
    std::string error() const override { return error_; }

private:
    enum class Next { Line, End, Wait, Failed };

    Next nextLine(std::string_view &line, bool mayWait);
    // The rows, up to `max` edges or, while `initial_`, until the first row's time has passed.
    std::size_t parse(Edge *out, std::size_t max);
    bool row(std::string_view line, Edge *out, std::size_t &written);
    void flush(Edge *out, std::size_t &written);
    bool fail(const std::string &what);
    std::string atLine() const { return "line " + std::to_string(line_); }

    std::unique_ptr<InputBuffer> in_;
    std::string name_;
    char delimiter_ = ',';
    std::size_t columns_ = 0;
    std::vector<std::size_t> chosenColumns_;  // the time is column 0
    std::vector<std::string> names_;

    std::uint64_t line_ = 0;
    bool unterminated_ = false;  // the last line read had no line end: the input ended in it
    bool first_ = true;          // no row read yet
    std::int64_t offset_ = 0;    // added to every time, so that a negative first time becomes 0
    std::uint64_t groupTime_ = 0;
    std::uint64_t timeReached_ = 0;
    std::uint32_t levels_ = 0;
    std::uint32_t emitted_ = 0;
    std::uint32_t initialLevels_ = 0;
    bool initial_ = true;  // the first row's time has not passed yet
    bool advanced_ = false;
    bool ended_ = false;
    std::string error_;
};

bool CsvEdgeSource::fail(const std::string &what)
{
    if (error_.empty())
        error_ = name_ + ": " + what;
    ended_ = true;
    return false;
}

CsvEdgeSource::Next CsvEdgeSource::nextLine(std::string_view &line, bool mayWait)
{
    for (;;) {
        const char *const b = in_->begin();
        const char *const nl = static_cast<const char *>(std::memchr(b, '\n', in_->size()));
        if (nl != nullptr || (in_->atEnd() && in_->size() > 0)) {
            const char *const e = nl != nullptr ? nl : in_->end();
            line = std::string_view(b, std::size_t(e - b));
            in_->consume(nl != nullptr ? nl + 1 : e);
            unterminated_ = nl == nullptr;
            ++line_;
            return Next::Line;
        }
        if (in_->atEnd())
            return in_->stream().error().empty() ? Next::End : Next::Failed;
        if (!mayWait)
            return Next::Wait;
        if (!in_->fill() && in_->full()) {
            fail(atLine() + " is longer than " + std::to_string(in_->capacity()) + " bytes");
            return Next::Failed;
        }
    }
}

bool CsvEdgeSource::open(const SourceOptions &options, std::string &error)
{
    name_ = in_->stream().name();
    std::string_view header;
    if (nextLine(header, true) != Next::Line) {
        error = !error_.empty()                     ? error_
                : !in_->stream().error().empty() ? in_->stream().error()
                                                 : name_ + ": empty";
        return false;
    }
    if (header.size() >= 3 && std::memcmp(header.data(), "\xEF\xBB\xBF", 3) == 0)
        header.remove_prefix(3);  // a byte order mark
    // The first of the usual delimiters in the header is the one.
    const std::size_t at = header.find_first_of(",;\t");
    std::vector<std::string> fields;
    if (at != std::string_view::npos) {
        delimiter_ = header[at];
        fields = HeaderFields(header, delimiter_);
    }
    std::int64_t ignored;
    if (fields.size() < 2 || ParseSeconds(fields[0], ignored)) {
        error = name_ + ": no header row (the time, then a column for each channel)";
        return false;
    }
    columns_ = fields.size();
    const std::vector<std::string> channels(fields.begin() + 1, fields.end());
    std::vector<std::size_t> chosen;
    std::string problem;
    if (!ChooseChannels(channels, options.channels, chosen, problem)) {
        error = name_ + ": " + problem;
        return false;
    }
    for (std::size_t index : chosen) {
        chosenColumns_.push_back(index + 1);
        names_.push_back(channels[index]);
    }
    while (initial_ && !ended_)
        parse(nullptr, 0);
    if (!error_.empty()) {
        error = error_;
        return false;
    }
    return true;
}

void CsvEdgeSource::flush(Edge *out, std::size_t &written)
{
    if (initial_) {
        initial_ = false;
        initialLevels_ = emitted_ = levels_;
        timeReached_ = groupTime_;
        return;
    }
    if (levels_ != emitted_) {
        out[written++] = Edge{groupTime_, levels_};
        emitted_ = levels_;
    }
}

bool CsvEdgeSource::row(std::string_view line, Edge *out, std::size_t &written)
{
    std::size_t column = 0;
    std::size_t start = 0;
    std::uint32_t levels = 0;
    std::int64_t time = 0;
    for (;;) {
        const std::size_t end = std::min(line.find(delimiter_, start), line.size());
        const std::string_view field = Trimmed(line.substr(start, end - start));
        if (column == 0) {
            if (!ParseSeconds(field, time))
                return fail(atLine() + ": time " + Quoted(field) + " is not a number of seconds");
        } else {
            for (std::size_t k = 0; k < chosenColumns_.size(); ++k) {
                if (chosenColumns_[k] != column)
                    continue;
                if (field == "1")
                    levels |= std::uint32_t(1) << k;
                else if (field != "0")
                    return fail(atLine() + ": " + Quoted(field) + " in column " +
                                std::to_string(column + 1) + " is not 0 or 1");
            }
        }
        ++column;
        if (end >= line.size())
            break;
        start = end + 1;
    }
    if (column != columns_) {
        if (column < columns_ && unterminated_)
            return fail("truncated in " + atLine() + " (" + std::to_string(column) + " of " +
                        std::to_string(columns_) + " columns)");
        return fail(atLine() + " has " + std::to_string(column) + " columns, the header " +
                    std::to_string(columns_));
    }
    if (first_) {
        first_ = false;
        offset_ = time < 0 ? -time : 0;
        groupTime_ = timeReached_ = std::uint64_t(time + offset_);
        levels_ = levels;
        return true;
    }
    std::int64_t shifted;
    if (__builtin_add_overflow(time, offset_, &shifted) || shifted < 0 ||
        std::uint64_t(shifted) < groupTime_)
        return fail(atLine() + ": the time goes back");
    const std::uint64_t ns = std::uint64_t(shifted);
    if (ns != groupTime_) {
        flush(out, written);
        groupTime_ = ns;
        if (timeReached_ != ns) {
            timeReached_ = ns;
            advanced_ = true;
        }
    }
    levels_ = levels;
    return true;
}

std::size_t CsvEdgeSource::parse(Edge *out, std::size_t max)
{
    std::size_t written = 0;
    advanced_ = false;
    const bool live = in_->stream().isLive();
    while (!ended_ && (initial_ || written < max)) {
        // A file is read on until an edge comes or the time moves on; a live stream hands on
        // what it has before it waits, once it has its first row.
        const bool mayWait = initial_ ? !live || first_
                                      : written == 0 && !advanced_ && (!live || levels_ == emitted_);
        std::string_view line;
        const Next next = nextLine(line, mayWait);
        if (next == Next::Wait) {
            if (live)
                flush(out, written);
            break;
        }
        if (next != Next::Line) {
            if (next == Next::Failed && error_.empty())
                error_ = in_->stream().error();
            if (error_.empty())
                flush(out, written);
            ended_ = true;
            break;
        }
        // A bad row ends the stream; the rows before it were whole and go out first.
        if (!Trimmed(line).empty() && !row(line, out, written))
            flush(out, written);
    }
    return written;
}

std::size_t CsvEdgeSource::read(Edge *out, std::size_t max)
{
    if (ended_ || max == 0)
        return 0;
    return parse(out, max);
}

}  // namespace

bool ParseSeconds(std::string_view text, std::int64_t &ns)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // The digits as an integer (the first 18 significant ones) and a power of ten.
    std::uint64_t mantissa = 0;
    int significant = 0;
    int exponent = 0;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            if (significant < 18) {
                if (mantissa != 0 || c != '0')
                    ++significant;
                mantissa = mantissa * 10 + std::uint64_t(c - '0');
                if (point)
                    --exponent;
            } else if (!point) {
                ++exponent;
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            expNegative = text[i++] == '-';
        int value = 0;
        bool any = false;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            any = true;
            if (value < 10000)
                value = value * 10 + (text[i] - '0');
        }
        if (!any)
            return false;
        exponent += expNegative ? -value : value;
    }
    if (i != text.size())
        return false;
    // Seconds to nanoseconds.
    int power = exponent + 9;
    unsigned __int128 value = mantissa;
    if (power >= 0) {
        for (; power > 0; --power) {
            value *= 10;
            if (value > std::uint64_t(INT64_MAX))
                return mantissa == 0 ? (ns = 0, true) : false;
        }
    } else {
        if (power < -20) {
            value = 0;
        } else {
            unsigned __int128 divisor = 1;
            for (; power < 0; ++power)
                divisor *= 10;
            value = (value + divisor / 2) / divisor;
        }
    }
    ns = negative ? -std::int64_t(value) : std::int64_t(value);
    return true;
}

std::unique_ptr<EdgeSource> OpenCsvSource(std::unique_ptr<InputBuffer> input,
                                          const SourceOptions &options, std::string &error)
{
    auto source = std::make_unique<CsvEdgeSource>(std::move(input));
    if (!source->open(options, error))
        return nullptr;
    return source;
}

}  // namespace wave
