// The transition CSV reader on any bytes, with the first channel or two chosen.
#include "waveinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace velmora::fuzz;
    const MemoryFile file(data, size);
    wave::SourceOptions options;
    options.path = file.path();
    options.format = wave::WaveFormat::Csv;
    if (size > 0 && data[0] % 2 == 1)
        options.channels = {"1", "Channel 0"};
    std::string error;
    auto source = wave::OpenEdgeSource(options, error);
    Check(source != nullptr || !error.empty());
    if (source)
        ReadChecked(*source, options.channels.empty() ? 1 : options.channels.size());
    return 0;
}
