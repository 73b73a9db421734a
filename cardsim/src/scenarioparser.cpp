// The scenario text format: one directive per line, blank-separated tokens, '#' comments.
#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "cardsim/scenario.h"
#include "wave/bustiming.h"
#include "platform/regularfile.h"

namespace cardsim {

const ScenarioUnit *Scenario::unit(std::uint16_t address) const
{
    for (const auto &u : units)
        if (u.address == address)
            return &u;
    return nullptr;
}

namespace {

struct LineError {
    std::string message;
};

// The longest piece of a line a message quotes: a line of megabytes is no message.
constexpr std::size_t kLongestEcho = 40;

// `token` as a message quotes it: cut after kLongestEcho characters, with "..." for the rest.
std::string Echo(const std::string &token)
{
    if (token.size() <= kLongestEcho)
        return token;
    return token.substr(0, kLongestEcho) + "...";
}

class LineReader {
public:
    explicit LineReader(std::vector<std::string> tokens) : tokens_(std::move(tokens)) {}
    bool atEnd() const { return pos_ >= tokens_.size(); }
    const std::string &peek() const { return tokens_[pos_]; }
    std::string take(const std::string &what)
    {
        if (atEnd())
            throw LineError{"missing " + what};
        return tokens_[pos_++];
    }
    void expectEnd()
    {
        if (!atEnd())
            throw LineError{"unexpected '" + Echo(tokens_[pos_]) + "'"};
    }

private:
    std::vector<std::string> tokens_;
    std::size_t pos_ = 0;
};

// Whether a number conversion took the whole token.
bool TookAll(const std::string &t, const char *end) { return end == t.c_str() + t.size(); }

unsigned long long ParseUnsigned(const std::string &t, int base, const std::string &what)
{
    if (t.empty() || t[0] == '-' || t[0] == '+')
        throw LineError{what + " '" + Echo(t) + "' is not a number"};
    char *end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(t.c_str(), &end, base);
    if (!TookAll(t, end) || errno == ERANGE)
        throw LineError{what + " '" + Echo(t) + "' is not a number"};
    return v;
}

unsigned long long Hex(const std::string &t, unsigned long long max, const std::string &what)
{
    const auto v = ParseUnsigned(t, 16, what);
    if (v > max)
        throw LineError{what + " '" + Echo(t) + "' is out of range"};
    return v;
}

double Millis(const std::string &t, const std::string &what)
{
    char *end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (t.empty() || !TookAll(t, end) || !std::isfinite(v))
        throw LineError{what + " '" + Echo(t) + "' is not a number"};
    if (v < 0)
        throw LineError{what + " must not be negative"};
    if (v > kMaxScenarioMs)
        throw LineError{what + " '" + Echo(t) + "' is above " + std::to_string(kMaxScenarioMs) + " ms"};
    return v;
}

double Probability(const std::string &t, const std::string &what)
{
    char *end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (t.empty() || !TookAll(t, end) || !(v >= 0 && v <= 1))
        throw LineError{what + " '" + Echo(t) + "' must be a number from 0 to 1"};
    return v;
}

std::uint16_t Address(const std::string &t, const std::string &what)
{
    if (t.size() > 3)
        throw LineError{what + " '" + Echo(t) + "' must be 1 to 3 hex digits"};
    return static_cast<std::uint16_t>(Hex(t, 0xFFF, what));
}

bool IsHexByte(const std::string &t)
{
    return !t.empty() && t.size() <= 2 &&
           std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// Data bytes: two hex digits each, '*' for a fresh random byte; they run until a token that is
// not a byte.
std::vector<DataByte> DataBytes(LineReader &r)
{
    std::vector<DataByte> bytes;
    while (!r.atEnd() && (IsHexByte(r.peek()) || r.peek() == "*")) {
        const std::string t = r.take("data byte");
        DataByte b;
        if (t == "*")
            b.random = true;
        else
            b.value = static_cast<std::uint8_t>(Hex(t, 0xFF, "data byte"));
        bytes.push_back(b);
    }
    if (bytes.size() > 256)
        throw LineError{"too many data bytes (at most 256)"};
    return bytes;
}

std::vector<std::uint8_t> FixedBytes(LineReader &r)
{
    std::vector<std::uint8_t> out;
    for (const DataByte &b : DataBytes(r)) {
        if (b.random)
            throw LineError{"'*' is not allowed here"};
        out.push_back(b.value);
    }
    return out;
}

std::uint8_t Control(LineReader &r)
{
    return static_cast<std::uint8_t>(Hex(r.take("control bits"), 0xF, "control bits"));
}

unsigned Input(const std::string &t)
{
    const auto v = ParseUnsigned(t, 10, "trigger input");
    if (v < 1 || v > 8)
        throw LineError{"trigger input '" + Echo(t) + "' must be 1 to 8"};
    return static_cast<unsigned>(v);
}

bool Level(const std::string &t)
{
    if (t == "0")
        return false;
    if (t == "1")
        return true;
    throw LineError{"level '" + Echo(t) + "' must be 0 or 1"};
}

class Parser {
public:
    explicit Parser(Scenario &s) : s_(s) {}

    void line(std::vector<std::string> tokens)
    {
        LineReader r(std::move(tokens));
        const std::string d = r.take("directive");
        if (inRaw_) {
            rawLine(d, r);
            return;
        }
        if (d == "mode") {
            const auto m = ParseUnsigned(r.take("bus mode"), 10, "bus mode");
            if (m > 2)
                throw LineError{"bus mode must be 0, 1 or 2"};
            s_.mode = static_cast<unsigned>(m);
        } else if (d == "seed") {
            s_.seed = ParseUnsigned(r.take("seed"), 0, "seed");
        } else if (d == "retry") {
            s_.retryMs = Millis(r.take("retry interval"), "retry interval");
            const std::string t = r.take("retry count");
            const auto retries = ParseUnsigned(t, 10, "retry count");
            if (retries > kMaxHeaderRetries)
                throw LineError{"retry count '" + Echo(t) + "' must be 0 to " + std::to_string(kMaxHeaderRetries)};
            s_.headerRetries = static_cast<unsigned>(retries);
        } else if (d == "unit") {
            unitLine(r);
        } else if (d == "errors") {
            errorsLine(r);
        } else if (d == "every") {
            everyLine(r);
        } else if (d == "reply") {
            replyLine(r);
        } else if (d == "input") {
            TriggerChange c;
            c.atMs = Millis(r.take("time"), "time");
            c.input = Input(r.take("trigger input"));
            c.level = Level(r.take("level"));
            s_.triggerChanges.push_back(c);
        } else if (d == "pulse") {
            pulseLine(r);
        } else if (d == "fault") {
            BusFault f;
            f.atMs = Millis(r.take("time"), "time");
            if (!r.atEnd()) {
                const std::string k = r.take("'code' or 'hold'");
                if (k == "code") {
                    const auto c = ParseUnsigned(r.take("fault code"), 10, "fault code");
                    if (c != 5 && c != 7 && c != 9 && c != 11 && c != 12)
                        throw LineError{"fault code must be 5, 7, 9, 11 or 12"};
                    f.code = static_cast<std::uint8_t>(c);
                } else if (k == "hold") {
                    f.holdMs = Millis(r.take("hold time"), "hold time");
                    if (!(f.holdMs > 0))
                        throw LineError{"the hold time must be above 0"};
                } else {
                    throw LineError{"expected 'code' or 'hold'"};
                }
            }
            s_.faults.push_back(f);
        } else if (d == "raw") {
            inRaw_ = true;
        } else if (d == "end") {
            throw LineError{"'end' without 'raw'"};
        } else {
            throw LineError{"unknown directive '" + Echo(d) + "'"};
        }
        r.expectEnd();
    }

    bool inRaw() const { return inRaw_; }

    // Checks that need the whole file.
    void finish()
    {
        for (std::size_t i = 0; i < s_.periodic.size(); ++i) {
            sender(s_.periodic[i].from, periodicLines_[i]);
            atLeastOneBit(s_.periodic[i].periodMs, "period", periodicLines_[i]);
            if (s_.periodic[i].cycleMs > 0)
                atLeastOneBit(s_.periodic[i].cycleMs, "cycle", periodicLines_[i]);
        }
        for (std::size_t i = 0; i < s_.triggerPulses.size(); ++i)
            atLeastOneBit(s_.triggerPulses[i].periodMs, "period", pulseLines_[i]);
        for (std::size_t i = 0; i < s_.replies.size(); ++i)
            sender(s_.replies[i].by, replyLines_[i]);
        std::stable_sort(s_.triggerChanges.begin(), s_.triggerChanges.end(),
                         [](const TriggerChange &a, const TriggerChange &b) { return a.atMs < b.atMs; });
        std::stable_sort(s_.faults.begin(), s_.faults.end(),
                         [](const BusFault &a, const BusFault &b) { return a.atMs < b.atMs; });
    }

    int currentLine = 0;

private:
    // A period shorter than one bit of the bus mode makes no sense on the bus, and one that
    // rounds to no time at all would never let the simulated clock move on.
    void atLeastOneBit(double ms, const char *what, int lineNo) const
    {
        const double bitMs = wave::kModeTiming[s_.mode].bitUs / 1000.0;
        if (ms < bitMs) {
            char text[160];
            std::snprintf(text, sizeof text, "%s %g ms is shorter than one bit of bus mode %u (%g ms)",
                          what, ms, s_.mode, bitMs);
            throw DeferredError{lineNo, text};
        }
    }

    void sender(std::uint16_t address, int lineNo)
    {
        const ScenarioUnit *u = s_.unit(address);
        if (!u)
            throw DeferredError{lineNo, "unit " + hex3(address) + " is not declared"};
        if (!u->present)
            throw DeferredError{lineNo, "unit " + hex3(address) + " is absent and cannot send"};
    }

public:
    struct DeferredError {
        int lineNo;
        std::string message;
    };
    static std::string hex3(std::uint16_t a)
    {
        char b[8];
        std::snprintf(b, sizeof b, "%03X", a);
        return b;
    }

private:
    void unitLine(LineReader &r)
    {
        ScenarioUnit u;
        u.address = Address(r.take("unit address"), "unit address");
        if (u.address == 0xFFF)
            throw LineError{"FFF is the broadcast address, not a unit"};
        if (s_.unit(u.address))
            throw LineError{"unit " + hex3(u.address) + " declared twice"};
        u.name = r.take("unit name");
        if (!r.atEnd()) {
            const std::string p = r.take("presence");
            if (p == "absent")
                u.present = false;
            else if (p != "present")
                throw LineError{"expected 'present' or 'absent', not '" + Echo(p) + "'"};
        }
        s_.units.push_back(u);
    }

    void errorsLine(LineReader &r)
    {
        if (r.atEnd())
            throw LineError{"missing error kind (parity, ack or timing)"};
        while (!r.atEnd()) {
            const std::string k = r.take("error kind");
            if (k == "parity")
                s_.errors.parity = Probability(r.take("parity rate"), "parity rate");
            else if (k == "ack")
                s_.errors.ack = Probability(r.take("ack rate"), "ack rate");
            else if (k == "timing")
                s_.errors.timing = Probability(r.take("timing rate"), "timing rate");
            else
                throw LineError{"unknown error kind '" + Echo(k) + "'"};
        }
    }

    std::uint16_t Destination(LineReader &r)
    {
        const std::string t = r.take("destination");
        if (t == "card")
            return CardAddress;
        return Address(t, "destination");
    }

    void everyLine(LineReader &r)
    {
        PeriodicFrame f;
        f.periodMs = Millis(r.take("period"), "period");
        if (f.periodMs <= 0)
            throw LineError{"period must be above 0"};
        bool haveFrom = false, haveTo = false;
        while (!r.atEnd()) {
            const std::string k = r.take("keyword");
            if (k == "from") {
                f.from = Address(r.take("sender"), "sender");
                haveFrom = true;
            } else if (k == "to") {
                f.to = Destination(r);
                haveTo = true;
            } else if (k == "broadcast") {
                f.broadcast = true;
            } else if (k == "control") {
                f.control = Control(r);
            } else if (k == "data") {
                f.data = DataBytes(r);
            } else if (k == "jitter") {
                f.jitterMs = Millis(r.take("jitter"), "jitter");
            } else if (k == "start") {
                f.startMs = Millis(r.take("start"), "start");
            } else if (k == "count") {
                const std::string t = r.take("count");
                const auto count = ParseUnsigned(t, 10, "count");
                if (count > UINT32_MAX)
                    throw LineError{"count '" + Echo(t) + "' is above " + std::to_string(UINT32_MAX)};
                f.count = static_cast<std::uint32_t>(count);
            } else if (k == "cycle") {
                f.cycleMs = Millis(r.take("cycle"), "cycle");
            } else {
                throw LineError{"unknown keyword '" + Echo(k) + "'"};
            }
        }
        if (!haveFrom)
            throw LineError{"missing 'from'"};
        if (!haveTo)
            f.to = 0xFFF;
        if (f.cycleMs > 0 && f.count == 0)
            throw LineError{"'cycle' needs a 'count'"};
        s_.periodic.push_back(f);
        periodicLines_.push_back(currentLine);
    }

    void replyLine(LineReader &r)
    {
        ReplyRule rule;
        if (r.take("'by'") != "by")
            throw LineError{"expected 'by'"};
        rule.by = Address(r.take("answering unit"), "answering unit");
        bool answer = false;
        while (!r.atEnd()) {
            const std::string k = r.take("keyword");
            if (k == "answer") {
                if (answer)
                    throw LineError{"'answer' given twice"};
                answer = true;
            } else if (!answer && k == "from") {
                const std::string t = r.take("requester");
                if (t != "any")
                    rule.from = Address(t, "requester");
            } else if (!answer && k == "control") {
                const std::string t = r.take("control bits");
                if (t != "any")
                    rule.control = static_cast<std::uint8_t>(Hex(t, 0xF, "control bits"));
            } else if (!answer && k == "match") {
                rule.match = FixedBytes(r);
            } else if (answer && k == "control") {
                rule.answerControl = Control(r);
            } else if (answer && k == "data") {
                rule.answerData = DataBytes(r);
            } else if (answer && k == "broadcast") {
                rule.answerBroadcast = true;
            } else if (answer && k == "delay") {
                rule.delayMinMs = Millis(r.take("delay"), "delay");
                rule.delayMaxMs = rule.delayMinMs;
                if (!r.atEnd() && std::isdigit(static_cast<unsigned char>(r.peek()[0])))
                    rule.delayMaxMs = Millis(r.take("delay"), "delay");
                if (rule.delayMaxMs < rule.delayMinMs)
                    throw LineError{"the longest delay is shorter than the shortest"};
            } else {
                throw LineError{"unknown keyword '" + Echo(k) + "'"};
            }
        }
        if (!answer)
            throw LineError{"missing 'answer'"};
        s_.replies.push_back(rule);
        replyLines_.push_back(currentLine);
    }

    void pulseLine(LineReader &r)
    {
        TriggerPulse p;
        p.input = Input(r.take("trigger input"));
        bool haveEvery = false;
        while (!r.atEnd()) {
            const std::string k = r.take("keyword");
            if (k == "every") {
                p.periodMs = Millis(r.take("period"), "period");
                haveEvery = true;
            } else if (k == "width") {
                p.widthMs = Millis(r.take("width"), "width");
            } else if (k == "start") {
                p.startMs = Millis(r.take("start"), "start");
            } else if (k == "level") {
                p.level = Level(r.take("level"));
            } else {
                throw LineError{"unknown keyword '" + Echo(k) + "'"};
            }
        }
        if (!haveEvery)
            throw LineError{"missing 'every'"};
        if (p.periodMs <= 0 || p.widthMs <= 0 || p.widthMs >= p.periodMs)
            throw LineError{"a pulse needs 0 < width < period"};
        s_.triggerPulses.push_back(p);
        pulseLines_.push_back(currentLine);
    }

    void rawLine(const std::string &d, LineReader &r)
    {
        RawItem item;
        if (d == "end") {
            inRaw_ = false;
        } else if (d == "field") {
            const auto kind = ParseUnsigned(r.take("field kind"), 10, "field kind");
            if (kind > 7)
                throw LineError{"field kind must be 0 to 7"};
            item.value = static_cast<std::uint16_t>(Hex(r.take("field value"), 0xFFFF, "field value"));
            const auto bits = Hex(r.take("status bits"), 0xFFFF, "status bits");
            if (bits & 0x7)
                throw LineError{"status bits 0..2 hold the kind; give the kind apart"};
            item.status = static_cast<std::uint16_t>(bits | kind);
            item.time = static_cast<std::uint16_t>(Hex(r.take("field time"), 0xFFFF, "field time"));
            s_.raw.push_back(item);
        } else if (d == "gap") {
            item.kind = RawItem::Kind::Gap;
            item.gapMs = Millis(r.take("gap"), "gap");
            s_.raw.push_back(item);
        } else if (d == "overflow") {
            item.kind = RawItem::Kind::Overflow;
            s_.raw.push_back(item);
        } else {
            throw LineError{"unknown raw item '" + Echo(d) + "' (field, gap, overflow or end)"};
        }
        r.expectEnd();
    }

    Scenario &s_;
    bool inRaw_ = false;
    std::vector<int> periodicLines_;
    std::vector<int> replyLines_;
    std::vector<int> pulseLines_;
};

std::vector<std::string> Tokens(const std::string &line)
{
    std::string text = line.substr(0, line.find('#'));
    std::istringstream in(text);
    std::vector<std::string> tokens;
    std::string t;
    while (in >> t)
        tokens.push_back(t);
    return tokens;
}

// The next line of `text` from `pos`, without its end (LF, CR LF or a lone CR); false at the end.
bool NextLine(const std::string &text, std::size_t &pos, std::string &line)
{
    if (pos >= text.size())
        return false;
    const std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) {
        line.assign(text, pos, std::string::npos);
        pos = text.size();
        return true;
    }
    line.assign(text, pos, end - pos);
    pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    return true;
}

}  // namespace

bool ParseScenario(const std::string &text, const std::string &name, Scenario *scenario,
                   std::string *error)
{
    Scenario s;
    s.name = name;
    Parser parser(s);
    std::size_t pos = 0;
    std::string line;
    int lineNo = 0, rawStart = 0;
    try {
        while (NextLine(text, pos, line)) {
            ++lineNo;
            // A NUL would end the text of a value early, and of a message too.
            if (line.find('\0') != std::string::npos)
                throw LineError{"the line holds a NUL character"};
            auto tokens = Tokens(line);
            if (tokens.empty())
                continue;
            parser.currentLine = lineNo;
            const bool wasRaw = parser.inRaw();
            parser.line(std::move(tokens));
            if (!wasRaw && parser.inRaw())
                rawStart = lineNo;
        }
        if (parser.inRaw()) {
            lineNo = rawStart;
            throw LineError{"raw section not closed with 'end'"};
        }
        parser.finish();
    } catch (const LineError &e) {
        if (error)
            *error = name + ":" + std::to_string(lineNo) + ": " + e.message;
        return false;
    } catch (const Parser::DeferredError &e) {
        if (error)
            *error = name + ":" + std::to_string(e.lineNo) + ": " + e.message;
        return false;
    }
    *scenario = std::move(s);
    return true;
}

bool LoadScenarioFile(const std::string &path, Scenario *scenario, std::string *error)
{
    // Only a regular file: a named pipe would block the read and a device might never end.
    std::string why;
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> in(platform::OpenRegularFileStream(path, why),
                                                              std::fclose);
    if (!in) {
        if (error)
            *error = path + ":0: cannot read the file: " + why;
        return false;
    }
    // Read up to one byte beyond the limit, so that a huge file is refused, not read whole.
    std::string text;
    char chunk[1 << 16];
    for (std::size_t got = 1; got > 0 && text.size() <= kMaxScenarioBytes;) {
        got = std::fread(chunk, 1, sizeof chunk, in.get());
        text.append(chunk, got);
    }
    if (std::ferror(in.get())) {
        if (error)
            *error = path + ":0: cannot read the file";
        return false;
    }
    if (text.size() <= kMaxScenarioBytes)
        return ParseScenario(text, path, scenario, error);
    // A fault in the whole lines before the limit is reported first; else the line in which
    // the limit falls.
    const std::size_t lastEnd = text.find_last_of("\r\n", kMaxScenarioBytes - 1);
    text.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
    Scenario ignored;
    if (!ParseScenario(text, path, &ignored, error))
        return false;
    if (error) {
        std::size_t pos = 0, line = 1;
        for (std::string piece; NextLine(text, pos, piece);)
            ++line;
        *error = path + ":" + std::to_string(line) + ": the file is longer than " +
                 std::to_string(kMaxScenarioBytes) + " bytes";
    }
    return false;
}

}  // namespace cardsim
