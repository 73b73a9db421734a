// The bus as level changes: what the waveform readers deliver, what the bit codec decodes and
// encodes, and what the waveform writers store. Time is in nanoseconds from the start of the
// waveform; a level is one bit per channel of a reader's or writer's selection, channel 0
// (bit 0) being the bus line as sampled, before any polarity is applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wave {

// From `timeNs` on, the selected channels show `levels`. Edges come in time order; an edge
// may repeat the levels before it (a reader need not drop such edges, a decoder ignores them),
// and two edges may share a time (a live VCD stream whose time stamp gets a further change
// after the first was handed on: the later edge holds).
struct Edge {
    std::uint64_t timeNs = 0;
    std::uint32_t levels = 0;
};

enum class WaveFormat {
    Auto,    // from the file's extension, else from its first bytes
    Vcd,     // value change dump (any timescale), as sigrok-cli and PulseView write it
    Sigrok,  // sigrok session zip (.sr): metadata and logic-1-N sample chunks
    Csv,     // transition CSV of vendor logic software: time in seconds, a column per channel
    Binary,  // raw samples, one byte per sample, bit i = probe i (sigrok-cli -O binary)
};

// A stream of level changes, read in blocks, in constant memory whatever the length of the
// file or stream. One thread at a time.
class EdgeSource {
public:
    virtual ~EdgeSource() = default;
    // The levels before the first edge.
    virtual std::uint32_t initialLevels() const = 0;
    // Fills out[0..max) with the next edges in time order and returns how many. It blocks until
    // edges arrive, the time reached advances, or the stream ends; so 0 means the end of the
    // stream or an error when atEnd() says so, and otherwise only that the time reached moved on.
    virtual std::size_t read(Edge *out, std::size_t max) = 0;
    // True once the stream has ended or failed (error() tells which): read() gives no more edges.
    virtual bool atEnd() const = 0;
    // Every edge before this time has been delivered: on a live stream it moves on while the
    // line stays quiet (new samples, a new VCD time stamp), so a decoder can close a frame
    // whose line has fallen idle.
    virtual std::uint64_t timeReachedNs() const = 0;
    // The sample rate of the source, 0 when it does not say (CSV, and VCD other than the
    // sigrok tools', whose comment gives the rate the waveform was sampled at).
    virtual std::uint64_t sampleRateHz() const = 0;
    // The names of the selected channels, in the order of their level bits.
    virtual std::vector<std::string> channelNames() const = 0;
    // Empty while the stream is good; what is wrong once a read returned 0 because of it
    // (say "FILE: truncated at byte N", "FILE: no channel named X").
    virtual std::string error() const = 0;
};

struct SourceOptions {
    std::string path;  // "-" = standard input
    WaveFormat format = WaveFormat::Auto;
    // The channels to read, by name or by index (0-based, as "0", "D3"…); the first is the
    // bus line, the others become level bits 1, 2… (the external trigger inputs). Empty = the
    // first channel of the file.
    std::vector<std::string> channels;
    // Binary samples carry no rate of their own; other formats ignore it.
    std::uint64_t sampleRateHz = 0;
};

// Opens a waveform file or stream; nullptr with `error` set when it cannot be read at all
// (no such file, not a regular file or pipe, a .sr that is no zip or has no metadata, no such
// channel). Errors met later come from EdgeSource::error().
std::unique_ptr<EdgeSource> OpenEdgeSource(const SourceOptions &options, std::string &error);

// Writes level changes as a waveform file. The file takes its name only at finish(): until
// then an earlier file of that name stays as it was.
class EdgeSink {
public:
    virtual ~EdgeSink() = default;
    // False once writing failed (error() tells why); later calls do nothing.
    virtual bool write(const Edge *edges, std::size_t count) = 0;
    // Ends the waveform at `endTimeNs` and gives the file its name.
    virtual bool finish(std::uint64_t endTimeNs) = 0;
    virtual std::string error() const = 0;
};

struct SinkOptions {
    std::string path;
    WaveFormat format = WaveFormat::Auto;  // Auto: from the extension (.vcd, .sr, .csv, .bin)
    std::vector<std::string> channelNames = {"IEBus"};
    // Formats that store samples (.sr, binary) sample at this rate; VCD and CSV store the edge
    // times themselves (VCD's timescale is 1 ns).
    std::uint64_t sampleRateHz = 4'000'000;
    std::uint32_t initialLevels = 0;
};

std::unique_ptr<EdgeSink> CreateEdgeSink(const SinkOptions &options, std::string &error);

}  // namespace wave
