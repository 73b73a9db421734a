// The writers of the text formats, which store the edge times themselves: VCD (time scale 1 ns,
// one line per time stamp as the sigrok tools write it) and the transition CSV (a header row,
// then a row per change with the time in seconds).
#pragma once

#include <memory>

// Own
#include "outputfile.h"
#include "wave/edges.h"

namespace wave {

std::unique_ptr<EdgeSink> CreateVcdSink(std::unique_ptr<OutputFile> file, const SinkOptions &options);
std::unique_ptr<EdgeSink> CreateCsvSink(std::unique_ptr<OutputFile> file, const SinkOptions &options);

}  // namespace wave
