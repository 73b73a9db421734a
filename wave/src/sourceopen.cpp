// OpenEdgeSource: the stream opened, its format told, and the reader of that format started.

// Own
#include "binaryreader.h"
#include "csvreader.h"
#include "formatdetection.h"
#include "inputstream.h"
#include "sigrokreader.h"
#include "vcdreader.h"
#include "wave/edges.h"

// Standard library
#include <cstring>

namespace wave {

namespace {

// The readers' buffer: the longest VCD token or CSV line it takes whole, and the most raw
// samples scanned between two reads of the input.
constexpr std::size_t kInputBufferBytes = std::size_t(1) << 18;
// Bytes looked at to tell a format (waited for on a pipe unless a line end comes first).
constexpr std::size_t kHeadBytes = 512;

}  // namespace

std::unique_ptr<EdgeSource> OpenEdgeSource(const SourceOptions &options, std::string &error)
{
    std::unique_ptr<InputStream> stream = InputStream::Open(options.path, error);
    if (!stream)
        return nullptr;
    const std::string name = stream->name();
    auto input = std::make_unique<InputBuffer>(std::move(stream), kInputBufferBytes);
    WaveFormat format = options.format;
    if (format == WaveFormat::Auto && options.path != "-")
        format = FormatFromName(options.path);
    // The first bytes: to say that an input is empty, and to tell the format when neither the
    // caller nor the name did (then a pipe is waited on for a line or a few hundred bytes).
    const bool telling = format == WaveFormat::Auto;
    while (input->fill() && telling && input->size() < kHeadBytes &&
           std::memchr(input->begin(), '\n', input->size()) == nullptr) {
    }
    if (input->size() == 0) {
        error = !input->stream().error().empty() ? input->stream().error() : name + ": empty";
        return nullptr;
    }
    if (format == WaveFormat::Auto)
        format = FormatFromContent(std::string_view(input->begin(), input->size()));
    if (format == WaveFormat::Auto) {
        if (options.sampleRateHz == 0) {
            error = name + ": not a waveform this program reads (VCD, sigrok session .sr, CSV); "
                           "raw samples need the rate they were taken at";
            return nullptr;
        }
        format = WaveFormat::Binary;
    }
    switch (format) {
    case WaveFormat::Vcd:
        return OpenVcdSource(std::move(input), options, error);
    case WaveFormat::Sigrok:
        return OpenSigrokSource(std::move(input), options, error);
    case WaveFormat::Csv:
        return OpenCsvSource(std::move(input), options, error);
    case WaveFormat::Binary:
    case WaveFormat::Auto:
        break;
    }
    return OpenBinarySource(std::move(input), options, error);
}

}  // namespace wave
