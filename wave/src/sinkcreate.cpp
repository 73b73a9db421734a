// CreateEdgeSink: the format told from the name, the options checked, the writer started.

// Own
#include "channelchoice.h"
#include "formatdetection.h"
#include "outputfile.h"
#include "samplesinks.h"
#include "textsinks.h"
#include "wave/edges.h"

namespace wave {

namespace {

// Raw samples are one byte each.
constexpr std::size_t kRawChannels = 8;

}  // namespace

std::unique_ptr<EdgeSink> CreateEdgeSink(const SinkOptions &options, std::string &error)
{
    WaveFormat format = options.format;
    if (format == WaveFormat::Auto)
        format = FormatFromName(options.path);
    if (format == WaveFormat::Auto) {
        error = options.path + ": the name does not tell the waveform format "
                               "(.vcd, .sr, .csv or .bin)";
        return nullptr;
    }
    if (options.channelNames.empty() || options.channelNames.size() > kMaxChosenChannels) {
        error = options.path + ": 1 to " + std::to_string(kMaxChosenChannels) +
                " channels can be written, not " + std::to_string(options.channelNames.size());
        return nullptr;
    }
    if (format == WaveFormat::Binary && options.channelNames.size() > kRawChannels) {
        error = options.path + ": raw samples hold " + std::to_string(kRawChannels) +
                " channels at most";
        return nullptr;
    }
    const bool sampled = format == WaveFormat::Binary || format == WaveFormat::Sigrok;
    if (sampled && options.sampleRateHz == 0) {
        error = options.path + ": samples need a sample rate";
        return nullptr;
    }
    std::unique_ptr<OutputFile> file = OutputFile::Create(options.path, error);
    if (!file)
        return nullptr;
    switch (format) {
    case WaveFormat::Vcd:
        return CreateVcdSink(std::move(file), options);
    case WaveFormat::Csv:
        return CreateCsvSink(std::move(file), options);
    case WaveFormat::Sigrok:
        return CreateSigrokSink(std::move(file), options, error);
    case WaveFormat::Binary:
    case WaveFormat::Auto:
        break;
    }
    return CreateBinarySink(std::move(file), options);
}

}  // namespace wave
