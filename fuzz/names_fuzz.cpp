// The names file reader on any bytes: it refuses or reads, keeps at most its limit of
// problems with line numbers inside the text, and every frame's names can be looked up.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "namesfile.h"
#include "recordfields.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const NamesLoad load = ReadNamesText(text);
    if (!load.loaded) {
        fuzz::Require(!load.refusal.empty() && load.names.empty());
        return 0;
    }
    const std::size_t lines = std::size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    fuzz::Require(load.problems.size() <= NamesLoad::kMaxKeptProblems);
    fuzz::Require(load.problemCount >= load.problems.size());
    for (const NamesProblem &p : load.problems)
        fuzz::Require(p.line >= 1 && p.line <= lines && !p.message.empty());
    // Frames made of the input's own bytes, so that its keys are found.
    FrameRecord record;
    std::memset(&record, 0, sizeof record);
    for (std::size_t at = 0; at + 5 <= size; at += 5) {
        record.master = static_cast<std::uint16_t>((data[at] << 4 | data[at + 1] >> 4) & 0xFFF);
        record.slave = static_cast<std::uint16_t>((data[at + 1] << 8 | data[at + 2]) & 0xFFF);
        record.control = data[at + 3] & 0xF;
        record.dataCount = std::min<int>(data[at + 4], int(size - at));
        std::memcpy(record.data, data + at, std::size_t(std::min(record.dataCount, 257)));
        const std::string names = FrameNameText(load.names, record);
        fuzz::Require(names.empty() == !NamesOfFrame(load.names, record).any());
    }
    return 0;
}
