#include "vcdreader.h"

// Standard library
#include <cstring>
#include <string_view>
#include <vector>

// Own
#include "channelchoice.h"
#include "messagetext.h"
#include "sigrokrate.h"
#include "vcdtimescale.h"
#include "vcdvariables.h"

namespace wave {

namespace {

inline bool IsSpace(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

// The level a value character stands for: 1 and a weak 1 are high, everything else (0, x, z,
// a weak 0, unknowns) low.
inline std::uint32_t LevelOf(char c)
{
    return c == '1' || c == 'h' || c == 'H';
}

inline bool IsScalarValue(char c)
{
    switch (c) {
    case '0': case '1': case 'x': case 'X': case 'z': case 'Z':
    case 'h': case 'H': case 'l': case 'L': case 'u': case 'U': case 'w': case 'W': case '-':
        return true;
    default:
        return false;
    }
}

// An identifier code of up to 8 characters packed into one word, for a quick compare.
inline std::uint64_t Packed(std::string_view id)
{
    std::uint64_t word = 0;
    std::memcpy(&word, id.data(), id.size() < 8 ? id.size() : 8);
    return word;
}

// A chosen channel: the variable's code, and which of its bits (0 for a scalar).
struct Chosen {
    std::string id;
    std::uint64_t packed = 0;
    unsigned bit = 0;
    std::uint32_t levelBit = 0;
    bool vector = false;
};

class VcdEdgeSource final : public EdgeSource {
public:
    explicit VcdEdgeSource(std::unique_ptr<InputBuffer> input) : in_(std::move(input)) {}

    bool open(const SourceOptions &options, std::string &error);

    std::uint32_t initialLevels() const override { return initialLevels_; }
    std::size_t read(Edge *out, std::size_t max) override;
    bool atEnd() const override { return ended_; }
    std::uint64_t timeReachedNs() const override { return timeReached_; }
    std::uint64_t sampleRateHz() const override { return sampleRate_; }
    std::vector<std::string> channelNames() const override { return names_; }
    std::string error() const override { return error_; }

private:
    enum class Next { Token, End, Wait, Failed };

    Next nextToken(std::string_view &token, bool mayWait);
    bool skipLine(bool mayWait, Next &result);
    std::string at() const { return "at byte " + std::to_string(in_->offset()); }
    // Where a token just read began.
    std::string at(std::string_view token) const
    {
        return "at byte " + std::to_string(in_->offset() - token.size());
    }
    bool fail(const std::string &what);
    // The stream's own error (a failed read), which already names the stream.
    void failReading();
    std::string headerError() const;

    bool readHeader(std::vector<VcdVariable> &variables, std::string &error);
    bool readDefinition(std::string_view keyword, std::vector<VcdVariable> &variables,
                        std::vector<std::string> &scopes, std::string &error);
    bool readUntilEnd(std::vector<std::string> *tokens, std::string &error);
    bool choose(const std::vector<VcdVariable> &variables, const std::vector<std::string> &wanted,
                std::string &error);

    // The body: time stamps and value changes, up to `max` edges or until the first time
    // stamp's levels are known (while `initial_`).
    std::size_t parse(Edge *out, std::size_t max);
    bool onTimestamp(std::string_view token, Edge *out, std::size_t &written);
    void onScalar(std::string_view id, char value);
    void onVector(std::string_view id, std::string_view value);
    void flush(Edge *out, std::size_t &written);
    void finish(Edge *out, std::size_t &written);

    std::unique_ptr<InputBuffer> in_;
    std::string name_;
    VcdTimescale timescale_;
    std::uint64_t sampleRate_ = 0;
    std::vector<std::string> names_;
    std::vector<Chosen> chosen_;
    // Chosen scalars with a one-character code (nearly all files): the levels bits to set, by
    // character, so most value changes cost one look-up.
    std::uint32_t shortIds_[256] = {};
    bool onlyShortScalars_ = true;

    // Where the parse stands between two reads.
    enum class Pending { None, VectorId, SkipId, SkipLine, SkipSection };
    Pending pending_ = Pending::None;
    std::string pendingValue_;
    std::string pendingKeyword_;

    bool initial_ = true;    // still reading the levels at the first time stamp
    bool timeSeen_ = false;  // a time stamp was read
    std::uint64_t stamp_ = 0;        // the last time stamp as written
    std::uint64_t groupTime_ = 0;    // the last time stamp in ns
    std::uint64_t timeReached_ = 0;
    std::uint32_t levels_ = 0;       // as the value changes read so far leave them
    std::uint32_t emitted_ = 0;      // as the last edge (or the initial levels) gave them
    std::uint32_t initialLevels_ = 0;
    bool advanced_ = false;  // the time reached moved on during this read
    bool ended_ = false;
    std::string error_;
};

bool VcdEdgeSource::fail(const std::string &what)
{
    if (error_.empty())
        error_ = name_ + ": " + what;
    ended_ = true;
    return false;
}

void VcdEdgeSource::failReading()
{
    if (error_.empty())
        error_ = in_->stream().error();
    ended_ = true;
}

VcdEdgeSource::Next VcdEdgeSource::nextToken(std::string_view &token, bool mayWait)
{
    for (;;) {
        const char *p = in_->begin();
        const char *const e = in_->end();
        while (p < e && IsSpace(*p))
            ++p;
        const char *const start = p;
        while (p < e && !IsSpace(*p))
            ++p;
        if (p < e || (start < e && in_->atEnd())) {
            token = std::string_view(start, std::size_t(p - start));
            in_->consume(p);
            return Next::Token;
        }
        in_->consume(start);
        if (in_->atEnd())
            return in_->stream().error().empty() ? Next::End : Next::Failed;
        if (!mayWait)
            return Next::Wait;
        if (!in_->fill() && in_->full()) {
            fail("a token longer than " + std::to_string(in_->capacity()) + " bytes " + at());
            return Next::Failed;
        }
    }
}

bool VcdEdgeSource::skipLine(bool mayWait, Next &result)
{
    for (;;) {
        const char *const b = in_->begin();
        const char *const nl = static_cast<const char *>(std::memchr(b, '\n', in_->size()));
        if (nl != nullptr) {
            in_->consume(nl + 1);
            return true;
        }
        in_->consume(in_->end());
        if (in_->atEnd()) {
            result = in_->stream().error().empty() ? Next::End : Next::Failed;
            return false;
        }
        if (!mayWait) {
            result = Next::Wait;
            return false;
        }
        in_->fill();
    }
}

std::string VcdEdgeSource::headerError() const
{
    if (!error_.empty())
        return error_;
    if (!in_->stream().error().empty())
        return in_->stream().error();
    if (in_->offset() == 0)
        return name_ + ": empty";
    return name_ + ": truncated in the header (no $enddefinitions)";
}

bool VcdEdgeSource::readUntilEnd(std::vector<std::string> *tokens, std::string &error)
{
    std::string_view token;
    for (;;) {
        const Next next = nextToken(token, true);
        if (next != Next::Token) {
            error = headerError();
            return false;
        }
        if (token == "$end")
            return true;
        if (tokens != nullptr)
            tokens->emplace_back(token);
    }
}

bool VcdEdgeSource::readDefinition(std::string_view keyword, std::vector<VcdVariable> &variables,
                                   std::vector<std::string> &scopes, std::string &error)
{
    std::vector<std::string> args;
    if (!readUntilEnd(&args, error))
        return false;
    if (keyword == "$timescale") {
        std::string text;
        for (const std::string &a : args)
            text += a;
        if (!timescale_.parse(text)) {
            error = name_ + ": time scale \"" + text + "\" is none of 1, 10 or 100 s, ms, us, ns, ps or fs";
            return false;
        }
    } else if (keyword == "$scope") {
        scopes.push_back(args.size() >= 2 ? args[1] : std::string());
    } else if (keyword == "$upscope") {
        if (!scopes.empty())
            scopes.pop_back();
    } else if (keyword == "$var") {
        if (args.size() < 4) {
            error = name_ + ": a $var with too few fields " + at();
            return false;
        }
        VcdVariable v;
        v.real = args[0] == "real" || args[0] == "realtime" || args[0] == "string";
        const unsigned long width = std::strtoul(args[1].c_str(), nullptr, 10);
        v.width = width == 0 || width > 1'000'000 ? 1 : unsigned(width);
        v.id = args[2];
        for (std::size_t i = 3; i < args.size(); ++i)
            v.name += args[i];
        for (const std::string &scope : scopes)
            v.path += scope + ".";
        v.path += v.name;
        variables.push_back(std::move(v));
    } else if (keyword == "$comment" && !args.empty() && args[0] == "Acquisition") {
        // The sigrok tools say "Acquisition with 8/13 channels at 200 kHz".
        for (std::size_t i = 1; i + 1 < args.size(); ++i) {
            if (args[i] == "at")
                sampleRate_ = ParseSigrokRate(args[i + 1] + (i + 2 < args.size() ? " " + args[i + 2] : ""));
        }
    }
    return true;
}

bool VcdEdgeSource::readHeader(std::vector<VcdVariable> &variables, std::string &error)
{
    std::vector<std::string> scopes;
    std::string_view token;
    for (;;) {
        const Next next = nextToken(token, true);
        if (next != Next::Token) {
            error = headerError();
            return false;
        }
        if (token == "$enddefinitions")
            return readUntilEnd(nullptr, error);
        if (token.empty() || token[0] != '$') {
            error = name_ + ": not a value change dump (" + Quoted(token) + " " + at(token) +
                    " in the header)";
            return false;
        }
        if (!readDefinition(std::string(token), variables, scopes, error))
            return false;
    }
}

bool VcdEdgeSource::choose(const std::vector<VcdVariable> &variables,
                           const std::vector<std::string> &wanted, std::string &error)
{
    std::vector<std::string> want = wanted;
    if (want.empty()) {
        for (const VcdVariable &v : variables) {
            if (!v.real) {
                want.push_back(v.width == 1 ? v.path : v.path + "[0]");
                break;
            }
        }
        if (want.empty()) {
            error = name_ + ": no logic channels";
            return false;
        }
    }
    if (want.size() > kMaxChosenChannels) {
        error = name_ + ": more than " + std::to_string(kMaxChosenChannels) + " channels asked for";
        return false;
    }
    for (std::size_t k = 0; k < want.size(); ++k) {
        VcdChannel channel;
        if (const std::string problem = FindVcdChannel(variables, want[k], channel); !problem.empty()) {
            error = name_ + ": " + problem;
            return false;
        }
        Chosen c;
        c.id = channel.variable->id;
        c.packed = Packed(c.id);
        c.bit = channel.bit;
        c.vector = channel.variable->width > 1;
        c.levelBit = std::uint32_t(k);
        chosen_.push_back(c);
        names_.push_back(channel.name());
        if (c.vector || c.id.size() != 1)
            onlyShortScalars_ = false;
        else
            shortIds_[static_cast<unsigned char>(c.id[0])] |= std::uint32_t(1) << k;
    }
    return true;
}

bool VcdEdgeSource::open(const SourceOptions &options, std::string &error)
{
    name_ = in_->stream().name();
    std::vector<VcdVariable> variables;
    if (!readHeader(variables, error) || !choose(variables, options.channels, error))
        return false;
    while (initial_ && !ended_)
        parse(nullptr, 0);
    if (!error_.empty()) {
        error = error_;
        return false;
    }
    return true;
}

void VcdEdgeSource::onScalar(std::string_view id, char value)
{
    const std::uint32_t level = LevelOf(value);
    if (id.size() == 1 && onlyShortScalars_) {
        const std::uint32_t bits = shortIds_[static_cast<unsigned char>(id[0])];
        levels_ = level ? (levels_ | bits) : (levels_ & ~bits);
        return;
    }
    const std::uint64_t packed = Packed(id);
    for (const Chosen &c : chosen_) {
        if (c.packed == packed && c.id == id) {
            const std::uint32_t bit = std::uint32_t(1) << c.levelBit;
            // A scalar change of a vector (rare, but allowed) sets all of its bits.
            levels_ = level ? (levels_ | bit) : (levels_ & ~bit);
        }
    }
}

void VcdEdgeSource::onVector(std::string_view id, std::string_view value)
{
    const std::uint64_t packed = Packed(id);
    for (const Chosen &c : chosen_) {
        if (c.packed != packed || c.id != id)
            continue;
        // The last character is bit 0; a shorter value is extended on the left with 0, or
        // with x or z when it starts with one of those (both read low).
        const char digit = c.bit < value.size() ? value[value.size() - 1 - c.bit] : '0';
        const std::uint32_t bit = std::uint32_t(1) << c.levelBit;
        levels_ = LevelOf(digit) ? (levels_ | bit) : (levels_ & ~bit);
    }
}

void VcdEdgeSource::flush(Edge *out, std::size_t &written)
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

void VcdEdgeSource::finish(Edge *out, std::size_t &written)
{
    if (!ended_)
        flush(out, written);
    ended_ = true;
    timeReached_ = groupTime_;
}

bool VcdEdgeSource::onTimestamp(std::string_view token, Edge *out, std::size_t &written)
{
    std::uint64_t stamp = 0;
    if (token.size() < 2)
        return fail("a time stamp without digits " + at(token));
    for (std::size_t i = 1; i < token.size(); ++i) {
        const char c = token[i];
        if (c < '0' || c > '9' || __builtin_mul_overflow(stamp, 10, &stamp) ||
            __builtin_add_overflow(stamp, std::uint64_t(c - '0'), &stamp))
            return fail("a bad time stamp " + Quoted(token) + " " + at(token));
    }
    std::uint64_t ns;
    if (!timescale_.toNs(stamp, ns))
        return fail("time stamp " + Quoted(token) + " is too far out " + at(token));
    // The time stamp ends the one before it, whatever it is.
    if (timeSeen_ && ns != groupTime_)
        flush(out, written);
    if (timeSeen_ && stamp < stamp_)
        return fail("time goes back from #" + std::to_string(stamp_) + " to " +
                    std::string(token) + " " + at(token));
    timeSeen_ = true;
    stamp_ = stamp;
    groupTime_ = ns;
    if (!initial_ && timeReached_ != ns) {
        timeReached_ = ns;
        advanced_ = true;
    }
    return true;
}

std::size_t VcdEdgeSource::parse(Edge *out, std::size_t max)
{
    std::size_t written = 0;
    advanced_ = false;
    const bool live = in_->stream().isLive();
    std::string_view token;
    while (!ended_ && (initial_ || written < max)) {
        // A file is read on until an edge comes or the time moves on. A live stream hands on
        // what it has (a change not yet out included) before it waits, but waits for its first
        // time stamp.
        const bool mayWait = initial_ ? !live || !timeSeen_
                                      : written == 0 && !advanced_ && (!live || levels_ == emitted_);
        Next next = Next::Token;
        if (pending_ == Pending::SkipLine) {
            if (skipLine(mayWait, next)) {
                pending_ = Pending::None;
                continue;
            }
        } else {
            next = nextToken(token, mayWait);
        }
        if (next == Next::Wait) {
            // On a live stream the levels reached so far go out now, not only when the next
            // time stamp comes.
            if (live)
                flush(out, written);
            break;
        }
        if (next == Next::End) {
            // What came whole goes out before a cut at the end is told.
            finish(out, written);
            if (pending_ == Pending::VectorId || pending_ == Pending::SkipId)
                fail("truncated " + at() + ": a value change without its channel");
            else if (pending_ == Pending::SkipSection)
                fail("ends inside " + pendingKeyword_);
            break;
        }
        if (next == Next::Failed) {
            failReading();
            break;
        }
        switch (pending_) {
        case Pending::VectorId:
            pending_ = Pending::None;
            onVector(token, pendingValue_);
            continue;
        case Pending::SkipId:
            pending_ = Pending::None;
            continue;
        case Pending::SkipSection:
            if (token == "$end")
                pending_ = Pending::None;
            continue;
        default:
            break;
        }
        const char c = token[0];
        if (IsScalarValue(c)) {
            if (token.size() < 2)
                fail("a value change without its channel " + at(token));
            else
                onScalar(token.substr(1), c);
        } else if (c == '#') {
            onTimestamp(token, out, written);
        } else if (c == 'b' || c == 'B') {
            pendingValue_.assign(token.substr(1));
            pending_ = Pending::VectorId;
        } else if (c == 'r' || c == 'R' || c == 's' || c == 'S') {
            pending_ = Pending::SkipId;
        } else if (c == '$') {
            // $dumpvars, $dumpall, $dumpon, $dumpoff and their $end only frame value changes.
            if (token != "$end" && token != "$dumpvars" && token != "$dumpall" &&
                token != "$dumpon" && token != "$dumpoff") {
                pendingKeyword_.assign(token);
                pending_ = Pending::SkipSection;
            }
        } else if (token.back() == ':') {
            // The sigrok tools print an analog channel's values as "A2: 0.5 V DC" lines.
            pending_ = Pending::SkipLine;
        } else {
            fail("not a value change: " + Quoted(token) + " " + at(token));
        }
    }
    return written;
}

std::size_t VcdEdgeSource::read(Edge *out, std::size_t max)
{
    if (ended_ || max == 0)
        return 0;
    return parse(out, max);
}

}  // namespace

std::unique_ptr<EdgeSource> OpenVcdSource(std::unique_ptr<InputBuffer> input,
                                          const SourceOptions &options, std::string &error)
{
    auto source = std::make_unique<VcdEdgeSource>(std::move(input));
    if (!source->open(options, error))
        return nullptr;
    return source;
}

}  // namespace wave
