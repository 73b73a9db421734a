#include "framepagelogic.h"

// Standard library
#include <algorithm>
#include <cstring>

#include "editortext.h"
#include "lenientnumber.h"

namespace velmora {

namespace {

std::uint32_t ReadLimited(const std::string &text, std::uint32_t limit)
{
    if (text.empty())
        return 0;
    return std::min(ReadUnsignedNumber(EditText(text, kFieldTextChars), 0), limit);
}

std::uint32_t ReadHexOr(const std::string &text, int bits, std::uint32_t whenEmpty)
{
    return text.empty() ? whenEmpty : ReadHexText(text, kFieldTextChars, bits);
}

}  // namespace

std::string FrameTabLabel(int index)
{
    return std::string(1, static_cast<char>('A' + index));
}

bool CutToEditorLimits(SendFrame &frame)
{
    const bool within = frame.intervalMs <= kLongestInterval && frame.sendCount <= kLargestSendCount;
    frame.intervalMs = std::min(frame.intervalMs, kLongestInterval);
    frame.sendCount = std::min(frame.sendCount, kLargestSendCount);
    return !within;
}

FramePageControls FrameControlsFromEntry(SendFrame &entry)
{
    CutToEditorLimits(entry);
    const FrameRecord &f = entry.frame;
    FramePageControls controls;
    controls.normal = f.broadcast != 0;
    controls.master = HexText(f.master, 3);
    controls.slave = HexText(f.slave, 3);
    controls.control = HexText(f.control, 1);
    controls.size = UnsignedText(f.size);
    controls.data = DataText(f.data, f.size);
    controls.interval = UnsignedText(entry.intervalMs);
    controls.count = UnsignedText(entry.sendCount);
    return controls;
}

void StoreFrameControls(const FramePageControls &controls, SendFrame &entry)
{
    entry.intervalMs = ReadLimited(controls.interval, kLongestInterval);
    entry.sendCount = ReadLimited(controls.count, kLargestSendCount);
    FrameRecord &f = entry.frame;
    f.broadcast = controls.normal ? 1 : 0;
    f.master = static_cast<std::uint16_t>(ReadHexOr(controls.master, 16, 0));
    f.slave = static_cast<std::uint16_t>(ReadHexOr(controls.slave, 16, 0));
    f.control = static_cast<std::uint8_t>(ReadHexOr(controls.control, 8, 0x0F));
    f.size = static_cast<std::uint8_t>(
        controls.size.empty() ? 0 : ReadUnsignedNumber(EditText(controls.size, kFieldTextChars), 10));
    std::memset(f.data, 0, kEditorDataBytes);
    const std::vector<std::uint8_t> bytes = ReadDataText(controls.data);
    std::copy(bytes.begin(), bytes.end(), f.data);
}

FramePageControls FramePageLogic::loadCondition(int index)
{
    index_ = index;
    SendFrame &entry = table_.at(static_cast<std::size_t>(index));
    working_ = entry;
    const FramePageControls controls = FrameControlsFromEntry(entry);
    working_.intervalMs = entry.intervalMs;
    working_.sendCount = entry.sendCount;
    return controls;
}

void FramePageLogic::storeCondition(const FramePageControls &controls)
{
    StoreFrameControls(controls, working_);
    table_.at(static_cast<std::size_t>(index_)) = working_;
}

}  // namespace velmora
