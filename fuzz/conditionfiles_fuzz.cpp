// The trigger and frame data file readers on any text; the tables they fill, written and
// read again, give the same lines.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "conditionfiles.h"
#include "recordfields.h"
#include "textfilereader.h"

using namespace velmora;

namespace {

template <class Entry, std::size_t N, class Read, class Line>
void RoundTrip(const std::string &text, std::string_view header, Read read, Line line)
{
    std::array<Entry, N> first{};
    TextFileReader input = TextFileReader::fromText(text);
    if (!read(input, std::span<Entry, N>(first)).ok())
        return;
    std::string written = std::string(header) + "\r\n";
    for (std::size_t i = 0; i < N; ++i)
        written += line(int(i), first[i]) + "\r\n";
    written += "\r\n";
    std::array<Entry, N> second{};
    TextFileReader again = TextFileReader::fromText(written);
    const ConditionFileRead reread = read(again, std::span<Entry, N>(second));
    fuzz::Require(reread.ok() && reread.skippedLines == 0);
    for (std::size_t i = 0; i < N; ++i)
        fuzz::Require(line(int(i), first[i]) == line(int(i), second[i]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    RoundTrip<TriggerCondition, BQ_TRIGGER_CONDITIONS>(
        "TRD2\r\n" + text, kTriggerDataHeader,
        [](TextFileReader &f, TriggerEntries t) { return ReadTriggerFile(f, t); }, TriggerDataLine);
    RoundTrip<SendFrame, BQ_SEND_FRAMES>(
        "FRD2\r\n" + text, kFrameDataHeader,
        [](TextFileReader &f, FrameEntries t) { return ReadFrameFile(f, t); }, FrameDataLine);
    return 0;
}
