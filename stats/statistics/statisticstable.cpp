#include "statisticstable.h"

// Standard library
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <numeric>
#include <vector>

namespace velmora {

namespace {

constexpr double kUsPerSecond = 1e6;
constexpr double kUsPerMs = 1e3;
constexpr const char *kNone = "-";
constexpr const char *kArrow = " \xE2\x86\x92 ";  // " → "

template <typename... Args>
std::string Format(const char *format, Args... args)
{
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

std::string Address(std::uint16_t address, const NameTable *names, bool withName)
{
    std::string text = Format("%03X", unsigned(address));
    if (withName && names) {
        if (const std::string *name = names->unitName(address))
            text += " " + *name;
    }
    return text;
}

std::string Seconds(std::uint64_t us) { return Format("%.6f", double(us) / kUsPerSecond); }
std::string Milliseconds(std::uint64_t us) { return Format("%.3f", double(us) / kUsPerMs); }

// Display width of UTF-8 text: one per character.
std::size_t Width(const std::string &text)
{
    return std::size_t(std::count_if(text.begin(), text.end(),
                                     [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string JsonString(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += Format("\\u%04x", unsigned(u));
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::vector<const PairStatistics *> ByAddress(const BusStatistics &statistics)
{
    std::vector<const PairStatistics *> rows;
    for (const PairStatistics &p : statistics.pairs())
        rows.push_back(&p);
    std::sort(rows.begin(), rows.end(), [](const PairStatistics *a, const PairStatistics *b) {
        return a->master != b->master ? a->master < b->master : a->slave < b->slave;
    });
    return rows;
}

std::string PairNames(const PairStatistics &pair, const NameTable &names)
{
    const std::string *master = names.unitName(pair.master);
    const std::string *slave = names.unitName(pair.slave);
    if (!master && !slave)
        return {};
    return UnitLabel(names, pair.master) + kArrow + UnitLabel(names, pair.slave);
}

}  // namespace

const std::array<StatisticsColumnInfo, kStatisticsColumnCount> kStatisticsColumns = {{
    {StatisticsColumn::Master, "Master"},
    {StatisticsColumn::Slave, "Slave"},
    {StatisticsColumn::Frames, "Frames"},
    {StatisticsColumn::FramesPerSecond, "Frames/s"},
    {StatisticsColumn::Bytes, "Bytes"},
    {StatisticsColumn::First, "First (s)"},
    {StatisticsColumn::Last, "Last (s)"},
    {StatisticsColumn::Parity, "Parity"},
    {StatisticsColumn::Acknowledge, "Ack"},
    {StatisticsColumn::Timing, "Timing"},
    {StatisticsColumn::MinInterval, "Min interval (ms)"},
    {StatisticsColumn::MaxInterval, "Max interval (ms)"},
}};

double FramesPerSecond(std::uint64_t frames, std::uint64_t spanUs)
{
    return spanUs == 0 ? 0.0 : double(frames) * kUsPerSecond / double(spanUs);
}

double BusLoadPercent(double busyUs, std::uint64_t spanUs)
{
    return spanUs == 0 ? 0.0 : 100.0 * busyUs / double(spanUs);
}

std::string StatisticsCell(const PairStatistics &pair, StatisticsColumn column,
                           const StatisticsContext &context, bool withNames)
{
    switch (column) {
    case StatisticsColumn::Master: return Address(pair.master, context.names, withNames);
    case StatisticsColumn::Slave: return Address(pair.slave, context.names, withNames);
    case StatisticsColumn::Frames: return std::to_string(pair.frames);
    case StatisticsColumn::FramesPerSecond:
        return context.spanUs == 0 ? kNone : Format("%.1f", FramesPerSecond(pair.frames, context.spanUs));
    case StatisticsColumn::Bytes: return std::to_string(pair.bytes);
    case StatisticsColumn::First: return Seconds(pair.firstUs);
    case StatisticsColumn::Last: return Seconds(pair.lastUs);
    case StatisticsColumn::Parity: return std::to_string(pair.errors.parity);
    case StatisticsColumn::Acknowledge: return std::to_string(pair.errors.acknowledge);
    case StatisticsColumn::Timing: return std::to_string(pair.errors.timing);
    case StatisticsColumn::MinInterval: return pair.frames < 2 ? kNone : Milliseconds(pair.minIntervalUs);
    case StatisticsColumn::MaxInterval: return pair.frames < 2 ? kNone : Milliseconds(pair.maxIntervalUs);
    }
    return {};
}

double StatisticsSortValue(const PairStatistics &pair, StatisticsColumn column,
                           const StatisticsContext &context)
{
    switch (column) {
    case StatisticsColumn::Master: return pair.master;
    case StatisticsColumn::Slave: return pair.slave;
    case StatisticsColumn::Frames: return double(pair.frames);
    case StatisticsColumn::FramesPerSecond: return FramesPerSecond(pair.frames, context.spanUs);
    case StatisticsColumn::Bytes: return double(pair.bytes);
    case StatisticsColumn::First: return double(pair.firstUs);
    case StatisticsColumn::Last: return double(pair.lastUs);
    case StatisticsColumn::Parity: return double(pair.errors.parity);
    case StatisticsColumn::Acknowledge: return double(pair.errors.acknowledge);
    case StatisticsColumn::Timing: return double(pair.errors.timing);
    // A pair with one frame has no interval: it sorts below every pair that has one.
    case StatisticsColumn::MinInterval: return pair.frames < 2 ? -1.0 : double(pair.minIntervalUs);
    case StatisticsColumn::MaxInterval: return pair.frames < 2 ? -1.0 : double(pair.maxIntervalUs);
    }
    return 0;
}

std::string StatisticsSummary(const BusStatistics &s)
{
    const std::uint64_t span = s.lastUs() - s.firstUs();
    const ErrorCounts &e = s.errors();
    return Format("%" PRIu64 " frames in ", s.frames()) + Seconds(span) + " s: " +
           (span == 0 ? std::string("- frames/s, bus load - %")
                      : Format("%.1f frames/s, bus load %.1f %%", FramesPerSecond(s.frames(), span),
                               BusLoadPercent(s.busyUs(), span))) +
           Format(" (mode %d); errors: parity %" PRIu64 ", acknowledge %" PRIu64 ", timing %" PRIu64,
                  s.cardMode(), e.parity, e.acknowledge, e.timing);
}

std::string StatisticsText(const BusStatistics &statistics, const NameTable *names)
{
    const StatisticsContext context{names, statistics.lastUs() - statistics.firstUs()};
    std::vector<std::vector<std::string>> table;
    std::vector<std::string> header;
    for (const StatisticsColumnInfo &c : kStatisticsColumns)
        header.push_back(c.title);
    if (names)
        header.push_back("Names");
    table.push_back(header);
    for (const PairStatistics *pair : ByAddress(statistics)) {
        std::vector<std::string> row;
        for (const StatisticsColumnInfo &c : kStatisticsColumns)
            row.push_back(StatisticsCell(*pair, c.column, context, false));
        if (names)
            row.push_back(PairNames(*pair, *names));
        table.push_back(std::move(row));
    }
    std::vector<std::size_t> widths(header.size(), 0);
    for (const auto &row : table)
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], Width(row[i]));

    std::string text = StatisticsSummary(statistics) + "\n\n";
    for (const auto &row : table) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string pad(widths[i] - Width(row[i]), ' ');
            // The addresses and the names read from the left, the figures from the right.
            const bool left = i < 2 || i == kStatisticsColumnCount;
            if (i > 0)
                line += "  ";
            line += left ? row[i] + pad : pad + row[i];
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        text += line + "\n";
    }
    return text;
}

std::string StatisticsJson(const BusStatistics &s, const NameTable *names)
{
    const std::uint64_t span = s.lastUs() - s.firstUs();
    const ErrorCounts &e = s.errors();
    std::string json = Format("{\"frames\":%" PRIu64, s.frames()) +
                       Format(",\"firstUs\":%" PRIu64 ",\"lastUs\":%" PRIu64, s.firstUs(), s.lastUs()) +
                       Format(",\"framesPerSecond\":%.3f", FramesPerSecond(s.frames(), span)) +
                       Format(",\"busLoadPercent\":%.3f,\"mode\":%d", BusLoadPercent(s.busyUs(), span), s.cardMode()) +
                       Format(",\"errors\":{\"parity\":%" PRIu64 ",\"acknowledge\":%" PRIu64 ",\"timing\":%" PRIu64 "}",
                              e.parity, e.acknowledge, e.timing) +
                       ",\"pairs\":[";
    bool first = true;
    for (const PairStatistics *p : ByAddress(s)) {
        json += first ? "{" : ",{";
        first = false;
        json += Format("\"master\":\"%03X\",\"slave\":\"%03X\"", unsigned(p->master), unsigned(p->slave));
        if (names) {
            for (const auto &[key, address] : {std::pair{"masterName", p->master}, std::pair{"slaveName", p->slave}}) {
                const std::string *name = names->unitName(address);
                json += std::string(",\"") + key + "\":" + (name ? JsonString(*name) : "null");
            }
        }
        json += Format(",\"frames\":%" PRIu64 ",\"framesPerSecond\":%.3f,\"bytes\":%" PRIu64, p->frames,
                       FramesPerSecond(p->frames, span), p->bytes);
        json += Format(",\"firstUs\":%" PRIu64 ",\"lastUs\":%" PRIu64, p->firstUs, p->lastUs);
        json += Format(",\"errors\":{\"parity\":%" PRIu64 ",\"acknowledge\":%" PRIu64 ",\"timing\":%" PRIu64 "}",
                       p->errors.parity, p->errors.acknowledge, p->errors.timing);
        if (p->frames < 2)
            json += ",\"minIntervalUs\":null,\"maxIntervalUs\":null";
        else
            json += Format(",\"minIntervalUs\":%" PRIu64 ",\"maxIntervalUs\":%" PRIu64, p->minIntervalUs,
                           p->maxIntervalUs);
        json += "}";
    }
    return json + "]}\n";
}

}  // namespace velmora
