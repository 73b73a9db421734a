// What the waveform readers' fuzz targets share: the input as a file in memory, and the checks
// every source keeps whatever it reads (edges in time order, levels only on the chosen
// channels, the time reached never behind an edge, an error only at the end).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "wave/edges.h"

namespace velmora::fuzz {

inline void Check(bool holds)
{
    if (!holds)
        std::abort();
}

// The bytes as a file of no name; its path in /proc/self/fd, "" when none can be made.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t *data, std::size_t size)
    {
        fd_ = memfd_create("fuzz-input", MFD_CLOEXEC);
        std::size_t done = 0;
        while (fd_ >= 0 && done < size) {
            const ssize_t n = ::write(fd_, data + done, size - done);
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
    }
    ~MemoryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    std::string path() const { return fd_ < 0 ? std::string() : "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_ = -1;
};

// Reads a source to its end, checking what it delivers.
inline void ReadChecked(wave::EdgeSource &source, std::size_t channels)
{
    const std::uint32_t mask = channels >= 32 ? ~0u : (1u << channels) - 1;
    Check((source.initialLevels() & ~mask) == 0);
    Check(source.channelNames().size() == channels);
    wave::Edge edges[7];
    std::uint64_t last = 0;
    // A source that neither ends nor moves on would hang the target: count the reads that
    // give nothing.
    int idle = 0;
    std::uint64_t reached = source.timeReachedNs();
    while (!source.atEnd()) {
        const std::size_t n = source.read(edges, 7);
        Check(n <= 7);
        for (std::size_t i = 0; i < n; ++i) {
            Check(edges[i].timeNs >= last);
            Check((edges[i].levels & ~mask) == 0);
            last = edges[i].timeNs;
        }
        Check(source.timeReachedNs() >= reached);
        idle = n == 0 && source.timeReachedNs() == reached && !source.atEnd() ? idle + 1 : 0;
        Check(idle < 1000);
        reached = source.timeReachedNs();
        Check(source.error().empty() || source.atEnd());
    }
    Check(source.timeReachedNs() >= last || !source.error().empty());
}

}  // namespace velmora::fuzz
