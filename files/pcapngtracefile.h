// The trace as a pcapng file for Wireshark and tshark: a section header, one interface on
// the link type DLT_USER0, and one enhanced packet block per frame, timed by the frame's
// time in µs. Each packet is the frame in a small header of its own followed by its data
// bytes and their marks (docs/wireshark.md describes it, tools/wireshark/ dissects it). The
// blocks are little-endian; the frame's header is in network byte order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "brondel.h"

namespace velmora {

// The link type of the packets: the first of the user range, free for private formats.
inline constexpr std::uint16_t kPcapngLinkTypeUser0 = 147;

// The frame's header: its version and its length, which a later version may grow; a reader
// finds the data at the header length it reads, so it can read what it knows of a newer one.
inline constexpr std::uint8_t kIebusPacketVersion = 1;
inline constexpr std::size_t kIebusPacketHeaderSize = 25;
// Bits of the header's flags byte.
inline constexpr std::uint8_t kIebusFlagHighlight = 0x01;
inline constexpr std::uint8_t kIebusFlagError = 0x02;
inline constexpr std::uint8_t kIebusFlagExtEvent = 0x04;
// The largest packet: the header, 257 data bytes and their marks.
inline constexpr std::size_t kIebusPacketCapacity = kIebusPacketHeaderSize + 2 * BQ_DATA_ENTRIES;

// Writes the frame's packet (header, data, data marks) into `out` and returns its end.
char *PutIebusPacket(const FrameRecord &record, char *out);

// The blocks that start the file: the section header and the interface description.
inline constexpr std::size_t kPcapngStartCapacity = 128;
char *PutPcapngStart(char *out);

// One enhanced packet block with the frame's packet, stamped `timestampUs`.
inline constexpr std::size_t kPcapngPacketBlockCapacity = 32 + kIebusPacketCapacity + 3;
char *PutPcapngPacketBlock(const FrameRecord &record, std::uint64_t timestampUs, char *out);

// Turns the frames' 32-bit times (µs) into the packets' 64-bit time stamps: a time that falls
// back by more than half the timer's range is taken for the timer's wrap after about 71
// minutes, so a long capture stays in order. An interval time never falls back that far.
// A frame with a timing error on its start bit has no time of its own (the card's time of
// it is 0, shown as far in the future); it gets the stamp of the frame before it, and the
// next frame is not taken for a wrap.
class PcapngTimeline {
public:
    std::uint64_t timestamp(const FrameRecord &record);

private:
    std::uint64_t wraps_ = 0;
    std::uint32_t previous_ = 0;
    std::uint64_t stamp_ = 0;
};

}  // namespace velmora
