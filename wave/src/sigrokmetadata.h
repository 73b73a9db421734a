// The `metadata` of a sigrok session (.sr): an INI text whose "device 1" section names the
// sample chunks ("capturefile", whose chunks are capturefile-1, -2…), the sample rate, the
// number of probes, the bytes a sample takes ("unitsize") and the probes' names ("probeN",
// N from 1; probe N is bit N-1 of a sample).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wave {

struct SigrokMetadata {
    std::string captureFile;
    std::uint64_t sampleRateHz = 0;
    unsigned unitSize = 0;
    // By bit number; "" where the session has no probe of that number.
    std::vector<std::string> probeNames;
};

// The largest sample (in bytes) a session may declare.
constexpr unsigned kMaxUnitSize = 64;

// False with `error` set (without the file's name) when the text lacks what a reader needs
// or contradicts itself.
bool ParseSigrokMetadata(std::string_view text, SigrokMetadata &metadata, std::string &error);

}  // namespace wave
