// Reads raw logic samples, one byte a sample with bit i = probe i (what `sigrok-cli -O binary`
// writes), from a file or a pipe, at a sample rate the caller gives.
#pragma once

#include <memory>
#include <string>

// Own
#include "inputstream.h"
#include "wave/edges.h"

namespace wave {

// The channels are D0 to D7 (or 0 to 7). Nullptr with `error` set without a rate or with an
// unknown channel.
std::unique_ptr<EdgeSource> OpenBinarySource(std::unique_ptr<InputBuffer> input,
                                             const SourceOptions &options, std::string &error);

}  // namespace wave
