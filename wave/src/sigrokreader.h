// Reads a sigrok session (.sr, the zip that PulseView and sigrok-cli save) through libzip: its
// metadata, then the sample chunks in order, inflated a block at a time and scanned for the
// chosen channels' level changes a word at a time.
#pragma once

#include <memory>
#include <string>

// Own
#include "inputstream.h"
#include "wave/edges.h"

namespace wave {

// Nullptr with `error` set when the input is a pipe (a zip is read out of order), no zip, has
// no metadata, or lacks a chosen channel.
std::unique_ptr<EdgeSource> OpenSigrokSource(std::unique_ptr<InputBuffer> input,
                                             const SourceOptions &options, std::string &error);

}  // namespace wave
