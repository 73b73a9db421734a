// The raw sample reader on any bytes, at a rate and with channels the first byte picks.
#include "waveinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace velmora::fuzz;
    const MemoryFile file(data, size);
    wave::SourceOptions options;
    options.path = file.path();
    options.format = wave::WaveFormat::Binary;
    const unsigned pick = size > 0 ? data[0] : 0;
    // 24 MHz does not divide a second into whole nanoseconds; 4 MHz does.
    options.sampleRateHz = pick & 1 ? 24'000'000 : 4'000'000;
    for (unsigned bit = 1; bit < 8; ++bit) {
        if ((pick >> bit) & 1)
            options.channels.push_back("D" + std::to_string(bit));
    }
    std::string error;
    auto source = wave::OpenEdgeSource(options, error);
    Check(source != nullptr || !error.empty());
    if (source)
        ReadChecked(*source, options.channels.empty() ? 1 : options.channels.size());
    return 0;
}
