// The writers of the formats that store samples: raw samples (one byte a sample, bit i =
// channel i) and sigrok sessions (.sr, through libzip, as PulseView saves them). An edge takes
// effect from the sample nearest its time.
#pragma once

#include <memory>

// Own
#include "outputfile.h"
#include "wave/edges.h"

namespace wave {

std::unique_ptr<EdgeSink> CreateBinarySink(std::unique_ptr<OutputFile> file, const SinkOptions &options);
std::unique_ptr<EdgeSink> CreateSigrokSink(std::unique_ptr<OutputFile> file, const SinkOptions &options,
                                           std::string &error);

// The sample nearest a time at a rate.
std::uint64_t SampleAt(std::uint64_t timeNs, std::uint64_t rateHz);

}  // namespace wave
