// 16-bit port input and output for direct card access. The real form uses ioperm/inw/outw
// (root or CAP_SYS_RAWIO); the simulated card or a test fake can stand in.
#pragma once

#include <cstdint>

namespace platform {

class PortIo {
public:
    virtual ~PortIo() = default;
    // Asks for access to `count` ports from `base`; false when refused.
    virtual bool enable(std::uint16_t base, std::uint16_t count) = 0;
    virtual std::uint16_t in16(std::uint16_t port) = 0;
    virtual void out16(std::uint16_t port, std::uint16_t value) = 0;
};

// The port access in force: the real ports unless one was installed.
PortIo &Ports();
// Installs `io` (not owned; null restores the real ports).
void SetPortIo(PortIo *io);

}  // namespace platform
