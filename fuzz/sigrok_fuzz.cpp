// The sigrok session reader. An input that is a zip goes through the whole reader (libzip
// included); any other is taken as metadata text, a zero byte and sample bytes, and goes
// through the metadata parser and then the sample scanner with what the metadata declares,
// which reaches more of our own code than random bytes in a zip.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "samplescanner.h"
#include "sigrokmetadata.h"
#include "waveinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace velmora::fuzz;
    if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
        const MemoryFile file(data, size);
        wave::SourceOptions options;
        options.path = file.path();
        options.format = wave::WaveFormat::Sigrok;
        std::string error;
        auto source = wave::OpenEdgeSource(options, error);
        Check(source != nullptr || !error.empty());
        if (source)
            ReadChecked(*source, 1);
        return 0;
    }
    const auto *end = static_cast<const std::uint8_t *>(std::memchr(data, 0, size));
    const std::size_t textSize = end ? std::size_t(end - data) : size;
    wave::SigrokMetadata metadata;
    std::string error;
    if (!wave::ParseSigrokMetadata(std::string_view(reinterpret_cast<const char *>(data), textSize),
                                   metadata, error)) {
        Check(!error.empty());
        return 0;
    }
    Check(metadata.sampleRateHz > 0 && metadata.unitSize >= 1 && metadata.unitSize <= wave::kMaxUnitSize);
    Check(metadata.probeNames.size() <= 8 * metadata.unitSize);
    std::vector<unsigned> bits;
    for (std::size_t i = 0; i < metadata.probeNames.size() && bits.size() < 32; ++i) {
        if (!metadata.probeNames[i].empty() && i < wave::SampleScanner::kMaxChannelBit)
            bits.push_back(unsigned(i));
    }
    if (bits.empty())
        return 0;
    const std::uint8_t *samples = end ? end + 1 : data + size;
    const std::size_t count = std::size_t(data + size - samples) / metadata.unitSize;
    wave::SampleScanner scanner(metadata.unitSize, bits, metadata.sampleRateHz);
    wave::Edge edges[5];
    std::size_t done = 0;
    std::uint64_t last = 0;
    while (done < count) {
        std::size_t written = 0;
        const std::size_t used = scanner.scan(samples + done * metadata.unitSize, count - done, edges, 5, written);
        Check(used <= count - done && (used > 0 || written == 5));
        for (std::size_t i = 0; i < written; ++i) {
            Check(edges[i].timeNs >= last);
            last = edges[i].timeNs;
        }
        done += used;
    }
    Check(scanner.samplesScanned() == count);
    return 0;
}
