// Reads a value change dump as level changes of chosen channels: the header's time scale and
// variables (scopes, vectors and their bits, the sigrok tools' comment with the sample rate),
// then the time stamps and value changes, streamed through a buffer of fixed size.
#pragma once

#include <memory>
#include <string>

// Own
#include "inputstream.h"
#include "wave/edges.h"

namespace wave {

// Reads the header and the levels at the first time stamp; nullptr with `error` set when the
// header is bad or truncated or a channel is not in it.
std::unique_ptr<EdgeSource> OpenVcdSource(std::unique_ptr<InputBuffer> input,
                                          const SourceOptions &options, std::string &error);

}  // namespace wave
