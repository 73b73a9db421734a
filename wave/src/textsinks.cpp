#include "textsinks.h"

// Standard library
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

// Own
#include "orderededgesink.h"

namespace wave {

namespace {

constexpr std::uint64_t kNsPerSecond = 1'000'000'000;
// Room for one time stamp or row of up to 32 channels.
constexpr std::size_t kLineRoom = 32 + 32 * 4;

char *Decimal(char *out, std::uint64_t value)
{
    return std::to_chars(out, out + 20, value).ptr;
}

// Seconds with nine places: "12.000345000".
char *Seconds(char *out, std::uint64_t ns)
{
    out = Decimal(out, ns / kNsPerSecond);
    *out++ = '.';
    std::uint64_t part = ns % kNsPerSecond;
    for (int i = 8; i >= 0; --i) {
        out[i] = char('0' + part % 10);
        part /= 10;
    }
    return out + 9;
}

class VcdEdgeSink final : public OrderedEdgeSink {
public:
    VcdEdgeSink(std::unique_ptr<OutputFile> file, const SinkOptions &options)
        : OrderedEdgeSink(std::move(file), options.channelNames.size(), options.initialLevels)
    {
        std::string header = "$version Velmora $end\n"
                             "$timescale 1 ns $end\n"
                             "$scope module velmora $end\n";
        for (std::size_t i = 0; i < channels(); ++i) {
            std::string name = options.channelNames[i];
            // A VCD name is one word.
            for (char &c : name) {
                if (static_cast<unsigned char>(c) <= ' ')
                    c = '_';
            }
            if (name.empty())
                name = "D" + std::to_string(i);
            header += "$var wire 1 " + std::string(1, Code(i)) + " " + name + " $end\n";
        }
        header += "$upscope $end\n$enddefinitions $end\n#0";
        for (std::size_t i = 0; i < channels(); ++i)
            header += std::string(" ") + char('0' + ((levels() >> i) & 1)) + Code(i);
        header += "\n";
        this->file().write(header.data(), header.size());
    }

private:
    // The channels' identifier codes: "!", "\"", "#"…
    static char Code(std::size_t channel) { return char('!' + channel); }

    void put(const Edge &edge) override
    {
        char *const start = file().reserve(kLineRoom);
        char *out = start;
        if (edge.timeNs != stamp_) {
            *out++ = '#';
            out = Decimal(out, edge.timeNs);
            stamp_ = edge.timeNs;
        }
        const std::uint32_t changed = edge.levels ^ levels();
        for (std::size_t i = 0; i < channels(); ++i) {
            if ((changed >> i) & 1) {
                *out++ = ' ';
                *out++ = char('0' + ((edge.levels >> i) & 1));
                *out++ = Code(i);
            }
        }
        *out++ = '\n';
        file().commit(out);
    }

    bool end(std::uint64_t endTimeNs) override
    {
        if (endTimeNs != stamp_) {
            char line[24];
            char *out = line;
            *out++ = '#';
            out = Decimal(out, endTimeNs);
            *out++ = '\n';
            file().write(line, std::size_t(out - line));
        }
        return true;
    }

    std::uint64_t stamp_ = 0;
};

// A CSV field, quoted when it holds a delimiter, a quote or a line end.
std::string CsvField(const std::string &text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

class CsvEdgeSink final : public OrderedEdgeSink {
public:
    CsvEdgeSink(std::unique_ptr<OutputFile> file, const SinkOptions &options)
        : OrderedEdgeSink(std::move(file), options.channelNames.size(), options.initialLevels)
    {
        std::string header = "Time [s]";
        for (std::size_t i = 0; i < channels(); ++i) {
            const std::string &name = options.channelNames[i];
            header += "," + CsvField(name.empty() ? "D" + std::to_string(i) : name);
        }
        header += "\n";
        this->file().write(header.data(), header.size());
        row(0, levels());
    }

private:
    void row(std::uint64_t timeNs, std::uint32_t levels)
    {
        char *const start = file().reserve(kLineRoom);
        char *out = Seconds(start, timeNs);
        for (std::size_t i = 0; i < channels(); ++i) {
            *out++ = ',';
            *out++ = char('0' + ((levels >> i) & 1));
        }
        *out++ = '\n';
        file().commit(out);
        rowTime_ = timeNs;
    }

    void put(const Edge &edge) override { row(edge.timeNs, edge.levels); }

    bool end(std::uint64_t endTimeNs) override
    {
        // A last row at the end keeps the waveform's length.
        if (endTimeNs != rowTime_)
            row(endTimeNs, levels());
        return true;
    }

    std::uint64_t rowTime_ = 0;
};

}  // namespace

std::unique_ptr<EdgeSink> CreateVcdSink(std::unique_ptr<OutputFile> file, const SinkOptions &options)
{
    return std::make_unique<VcdEdgeSink>(std::move(file), options);
}

std::unique_ptr<EdgeSink> CreateCsvSink(std::unique_ptr<OutputFile> file, const SinkOptions &options)
{
    return std::make_unique<CsvEdgeSink>(std::move(file), options);
}

}  // namespace wave
