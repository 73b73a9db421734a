// Reads the transition CSV that vendor logic software exports: a header row naming the columns,
// then one row per change, the time in seconds first and one 0/1 column per channel, streamed
// through a buffer of fixed size.
#pragma once

#include <memory>
#include <string>

// Own
#include "inputstream.h"
#include "wave/edges.h"

namespace wave {

// Reads the header and the first row; nullptr with `error` set when there is no header or a
// chosen channel is not in it.
std::unique_ptr<EdgeSource> OpenCsvSource(std::unique_ptr<InputBuffer> input,
                                          const SourceOptions &options, std::string &error);

// A time in seconds as the exports write it ("0.000012500", "-1.5e-06", "3") in whole
// nanoseconds, rounded to the nearest; false when it is no number or does not fit.
bool ParseSeconds(std::string_view text, std::int64_t &ns);

}  // namespace wave
