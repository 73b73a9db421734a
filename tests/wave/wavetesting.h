// Helpers of the waveform tests: open a source, read all of it, compare edge lists.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wave/edges.h"

namespace wave {

inline bool operator==(const Edge &a, const Edge &b)
{
    return a.timeNs == b.timeNs && a.levels == b.levels;
}

inline std::ostream &operator<<(std::ostream &out, const Edge &edge)
{
    return out << "{" << edge.timeNs << " ns, " << edge.levels << "}";
}

namespace test {

inline std::string Fixture(const std::string &name)
{
    return std::string(VELMORA_WAVE_FIXTURES) + "/" + name;
}

inline std::unique_ptr<EdgeSource> Open(const std::string &path,
                                        std::vector<std::string> channels = {},
                                        WaveFormat format = WaveFormat::Auto,
                                        std::uint64_t rateHz = 0)
{
    SourceOptions options;
    options.path = path;
    options.format = format;
    options.channels = std::move(channels);
    options.sampleRateHz = rateHz;
    std::string error;
    auto source = OpenEdgeSource(options, error);
    EXPECT_TRUE(source) << error;
    return source;
}

// The error of a source that cannot be opened ("" when it opened).
inline std::string OpenError(const std::string &path, std::vector<std::string> channels = {},
                             WaveFormat format = WaveFormat::Auto, std::uint64_t rateHz = 0)
{
    SourceOptions options;
    options.path = path;
    options.format = format;
    options.channels = std::move(channels);
    options.sampleRateHz = rateHz;
    std::string error;
    auto source = OpenEdgeSource(options, error);
    return source ? std::string() : error;
}

// Every edge to the end, read a few at a time so that the readers' resumption is used.
inline std::vector<Edge> ReadAll(EdgeSource &source, std::size_t perRead = 3)
{
    std::vector<Edge> edges;
    std::vector<Edge> block(perRead);
    while (!source.atEnd()) {
        const std::size_t n = source.read(block.data(), block.size());
        edges.insert(edges.end(), block.begin(), block.begin() + long(n));
    }
    return edges;
}

// Edges with the levels before them dropped, as a reader may deliver them either way.
inline std::vector<Edge> Changes(std::uint32_t initial, const std::vector<Edge> &edges)
{
    std::vector<Edge> changes;
    std::uint32_t levels = initial;
    for (const Edge &edge : edges) {
        if (edge.levels != levels)
            changes.push_back(edge);
        levels = edge.levels;
    }
    return changes;
}

}  // namespace test
}  // namespace wave
