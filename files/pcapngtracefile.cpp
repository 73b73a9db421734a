#include "pcapngtracefile.h"

// Standard library
#include <cstring>
#include <string_view>

// Project
#include "framerecordfields.h"

namespace velmora {

namespace {

// Block types and option codes of the pcapng format.
constexpr std::uint32_t kSectionHeaderBlock = 0x0A0D0D0A;
constexpr std::uint32_t kInterfaceDescriptionBlock = 0x00000001;
constexpr std::uint32_t kEnhancedPacketBlock = 0x00000006;
constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr std::uint16_t kMajorVersion = 1;
constexpr std::uint16_t kMinorVersion = 0;
constexpr std::uint64_t kUnknownSectionLength = ~std::uint64_t(0);
constexpr std::uint16_t kOptionEnd = 0;
constexpr std::uint16_t kOptionUserApplication = 4;  // section header
constexpr std::uint16_t kOptionInterfaceName = 2;    // interface description
constexpr std::uint16_t kOptionTimeResolution = 9;   // interface description
constexpr std::uint8_t kMicroseconds = 6;            // 10^-6 s a time stamp unit
constexpr std::uint32_t kSnapLength = 65535;         // more than any packet holds
constexpr std::string_view kApplication = "velmora";
constexpr std::string_view kInterfaceName = "iebus";
constexpr std::uint64_t kTimerRange = std::uint64_t(1) << 32;

char *PutLe16(std::uint16_t value, char *out)
{
    *out++ = char(value & 0xFF);
    *out++ = char(value >> 8);
    return out;
}

char *PutLe32(std::uint32_t value, char *out)
{
    for (int shift = 0; shift < 32; shift += 8)
        *out++ = char((value >> shift) & 0xFF);
    return out;
}

char *PutBe16(std::uint16_t value, char *out)
{
    *out++ = char(value >> 8);
    *out++ = char(value & 0xFF);
    return out;
}

char *PutBe32(std::uint32_t value, char *out)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        *out++ = char((value >> shift) & 0xFF);
    return out;
}

// Pads to the 32-bit boundary every block and option ends on.
char *PadFrom(const char *start, char *out)
{
    while ((out - start) % 4 != 0)
        *out++ = 0;
    return out;
}

char *PutOption(std::uint16_t code, std::string_view value, char *out)
{
    const char *start = out;
    out = PutLe16(code, out);
    out = PutLe16(std::uint16_t(value.size()), out);
    // An empty option value may have no buffer; memcpy wants one even for no bytes.
    if (!value.empty())
        std::memcpy(out, value.data(), value.size());
    return PadFrom(start, out + value.size());
}

// A block's length goes at its start and again at its end.
char *EndBlock(char *start, char *out)
{
    const auto length = std::uint32_t(out - start + 4);
    PutLe32(length, start + 4);
    return PutLe32(length, out);
}

}  // namespace

char *PutIebusPacket(const FrameRecord &record, char *out)
{
    const int count = StoredDataCount(record);
    std::uint8_t flags = 0;
    if (record.highlight != 0)
        flags |= kIebusFlagHighlight;
    if (record.error != 0)
        flags |= kIebusFlagError;
    if (record.extEvent != 0)
        flags |= kIebusFlagExtEvent;
    *out++ = char(kIebusPacketVersion);
    *out++ = char(kIebusPacketHeaderSize);
    out = PutBe16(std::uint16_t(count), out);
    out = PutBe32(record.seq, out);
    out = PutBe32(record.time, out);
    *out++ = char(flags);
    *out++ = char(record.broadcast);
    *out++ = record.broadcastMark;
    out = PutBe16(record.master, out);
    *out++ = record.masterMark;
    out = PutBe16(record.slave, out);
    *out++ = record.slaveMark;
    *out++ = char(record.control);
    *out++ = record.controlMark;
    *out++ = char(record.size);
    *out++ = record.sizeMark;
    std::memcpy(out, record.data, std::size_t(count));
    out += count;
    std::memcpy(out, record.dataMark, std::size_t(count));
    return out + count;
}

char *PutPcapngStart(char *out)
{
    char *block = out;
    out = PutLe32(kSectionHeaderBlock, out);
    out = PutLe32(0, out);
    out = PutLe32(kByteOrderMagic, out);
    out = PutLe16(kMajorVersion, out);
    out = PutLe16(kMinorVersion, out);
    out = PutLe32(std::uint32_t(kUnknownSectionLength), out);
    out = PutLe32(std::uint32_t(kUnknownSectionLength >> 32), out);
    out = PutOption(kOptionUserApplication, kApplication, out);
    out = PutOption(kOptionEnd, {}, out);
    out = EndBlock(block, out);

    block = out;
    out = PutLe32(kInterfaceDescriptionBlock, out);
    out = PutLe32(0, out);
    out = PutLe16(kPcapngLinkTypeUser0, out);
    out = PutLe16(0, out);
    out = PutLe32(kSnapLength, out);
    out = PutOption(kOptionInterfaceName, kInterfaceName, out);
    const char resolution = char(kMicroseconds);
    out = PutOption(kOptionTimeResolution, std::string_view(&resolution, 1), out);
    out = PutOption(kOptionEnd, {}, out);
    return EndBlock(block, out);
}

char *PutPcapngPacketBlock(const FrameRecord &record, std::uint64_t timestampUs, char *out)
{
    char *block = out;
    out = PutLe32(kEnhancedPacketBlock, out);
    out = PutLe32(0, out);
    out = PutLe32(0, out);  // the interface
    out = PutLe32(std::uint32_t(timestampUs >> 32), out);
    out = PutLe32(std::uint32_t(timestampUs), out);
    char *lengths = out;
    out += 8;
    char *packet = out;
    out = PutIebusPacket(record, out);
    const auto length = std::uint32_t(out - packet);
    PutLe32(length, lengths);      // captured
    PutLe32(length, lengths + 4);  // on the wire
    out = PadFrom(packet, out);
    return EndBlock(block, out);
}

std::uint64_t PcapngTimeline::timestamp(const FrameRecord &record)
{
    if (record.broadcastMark == BQ_MARK_TIMING)
        return stamp_;
    const std::uint32_t time = record.time;
    if (time < previous_ && previous_ - time > kTimerRange / 2)
        wraps_ += kTimerRange;
    previous_ = time;
    stamp_ = wraps_ + time;
    return stamp_;
}

}  // namespace velmora
