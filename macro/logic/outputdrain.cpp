#include "outputdrain.h"

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

constexpr std::int32_t kErrorKinds[] = {OSTRIK_OUTPUT_ERROR_6, OSTRIK_OUTPUT_ERROR_7,
                                        OSTRIK_OUTPUT_ERROR_8};

// Takes up to `limit` lines of `kind`; true when the limit was reached.
bool TakeKind(const MacroEngineFunctions &f, OstrikEngine *engine, std::int32_t kind, int limit,
              std::vector<OutputLine> &out)
{
    std::uint8_t buffer[OSTRIK_OUTPUT_BUFFER_SIZE];
    for (int i = 0; i < limit; ++i) {
        std::memset(buffer, 0, sizeof buffer);
        if (f.FetchOutput(engine, kind, buffer) != 0)
            return false;
        out.push_back(DecodeOutput(kind, buffer));
    }
    return true;
}

std::uint32_t LittleEndian32(const std::uint8_t *at)
{
    return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16
        | std::uint32_t{at[3]} << 24;
}

}  // namespace

OutputLine DecodeOutput(std::int32_t kind, const std::uint8_t (&buffer)[OSTRIK_OUTPUT_BUFFER_SIZE])
{
    OutputLine line;
    line.kind = kind;
    line.number = LittleEndian32(buffer);
    line.milliseconds = LittleEndian32(buffer + 4);
    const char *text = reinterpret_cast<const char *>(buffer + OSTRIK_OUTPUT_TEXT_OFFSET);
    // An engine that fills the buffer without a NUL still gives a bounded text.
    line.text.assign(text, strnlen(text, OSTRIK_OUTPUT_BUFFER_SIZE - OSTRIK_OUTPUT_TEXT_OFFSET));
    return line;
}

bool OutputWindowOf(std::int32_t kind, OutputWindowKind &window)
{
    switch (kind) {
    case OSTRIK_OUTPUT_MESSAGE: window = OutputWindowKind::Message; return true;
    case OSTRIK_OUTPUT_ERROR_6:
    case OSTRIK_OUTPUT_ERROR_7:
    case OSTRIK_OUTPUT_ERROR_8: window = OutputWindowKind::Error; return true;
    case OSTRIK_OUTPUT_PERIODIC: window = OutputWindowKind::Teiki; return true;
    case OSTRIK_OUTPUT_KEY: window = OutputWindowKind::Key; return true;
    default: return false;
    }
}

bool OutputBatch::empty() const
{
    return std::all_of(lines.begin(), lines.end(), [](const auto &l) { return l.empty(); });
}

OutputBatch TakeOutput(const MacroEngineFunctions &functions, OstrikEngine *engine, int limit)
{
    OutputBatch batch;
    if (engine == nullptr || functions.FetchOutput == nullptr)
        return batch;
    const auto takeInto = [&](OutputWindowKind window, const auto &kinds) {
        std::vector<OutputLine> taken;
        for (std::int32_t kind : kinds)
            batch.more |= TakeKind(functions, engine, kind, limit, taken);
        // Several kinds share the window: their lines in the order they were printed.
        if (std::size(kinds) > 1)
            std::stable_sort(taken.begin(), taken.end(),
                             [](const OutputLine &a, const OutputLine &b) {
                                 return a.milliseconds < b.milliseconds;
                             });
        auto &lines = batch.lines[static_cast<int>(window)];
        for (OutputLine &line : taken)
            lines.push_back(std::move(line.text));
    };
    takeInto(OutputWindowKind::Message, std::array<std::int32_t, 1>{OSTRIK_OUTPUT_MESSAGE});
    takeInto(OutputWindowKind::Error, kErrorKinds);
    takeInto(OutputWindowKind::Teiki, std::array<std::int32_t, 1>{OSTRIK_OUTPUT_PERIODIC});
    takeInto(OutputWindowKind::Key, std::array<std::int32_t, 1>{OSTRIK_OUTPUT_KEY});
    return batch;
}

}  // namespace velmora
