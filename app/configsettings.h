// The four start-up settings of the profile section "Config", the trace memory size check
// and the trace capacity in records that follows from the size.
#pragma once

#include <cstdint>
#include <string>

#include "profileaccess.h"

namespace velmora {

struct ConfigSettings {
    std::int32_t TMode = 0;       // trace mode: 0 Memory Full, 1 Over Write
    std::int32_t Mode = 1;        // card mode 0, 1 or 2
    std::uint32_t MaxSize = 2000; // trace memory size in KBytes
    std::uint16_t IoAdr = 0x260;  // I/O port base address

    static constexpr std::uint32_t kLargestSize = 30720;
    static constexpr std::uint32_t kRecordSize = 552;

    // Missing keys give their defaults; values are read leniently from at most 99 characters.
    static ConfigSettings read(const ProfileAccess &profile);
    // Writes TMode, Mode and MaxSize as "%d" and IoAdr as "%03X".
    void write(ProfileAccess &profile) const;

    static bool isSizeAccepted(std::uint32_t kbytes) { return kbytes <= kLargestSize; }
    // The size divided by the record size, rounded up, in unsigned 32-bit arithmetic.
    static std::int32_t traceCapacity(std::uint32_t kbytes);
};

// Text of at most 99 characters, as the profile and the dialogs hand numbers over.
std::string LimitNumberText(const std::string &text);

}  // namespace velmora
