// What every waveform writer shares: edges checked to come in time order, cut to the channels
// written and dropped when they change nothing; the file written whole at finish().
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Own
#include "outputfile.h"
#include "wave/edges.h"

namespace wave {

class OrderedEdgeSink : public EdgeSink {
public:
    bool write(const Edge *edges, std::size_t count) final;
    bool finish(std::uint64_t endTimeNs) final;
    std::string error() const final;

protected:
    OrderedEdgeSink(std::unique_ptr<OutputFile> file, std::size_t channels, std::uint32_t initialLevels);

    // An edge after the last (or at its time) that changes the levels; levels() still gives
    // those before it.
    virtual void put(const Edge &edge) = 0;
    // The end of the waveform (never before the last edge): what follows the last edge, and
    // for a format written by a library, the whole file. False with fail() called on an error.
    virtual bool end(std::uint64_t endTimeNs) = 0;

    bool fail(const std::string &what);
    OutputFile &file() { return *file_; }
    std::uint32_t levels() const { return levels_; }
    std::uint64_t lastTime() const { return lastTime_; }
    std::size_t channels() const { return channels_; }

private:
    std::unique_ptr<OutputFile> file_;
    std::size_t channels_;
    std::uint32_t mask_;
    std::uint32_t levels_;
    std::uint64_t lastTime_ = 0;
    bool finished_ = false;
    std::string error_;
};

}  // namespace wave
