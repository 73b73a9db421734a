#include "platform/ports.h"

// System
#if defined(__i386__) || defined(__x86_64__)
#include <sys/io.h>
#define VELMORA_HAVE_PORT_IO 1
#endif

// Standard library
#include <atomic>
#include <bitset>
#include <mutex>

namespace platform {

namespace {

// Direct port instructions. A port outside every range granted by `enable` reads as 0xFFFF
// and ignores writes (as an empty bus would) instead of faulting the process.
class RealPortIo : public PortIo {
public:
    bool enable(std::uint16_t base, std::uint16_t count) override
    {
#ifdef VELMORA_HAVE_PORT_IO
        if (count == 0 || static_cast<unsigned>(base) + count > 0x10000u)
            return false;
        if (::ioperm(base, count, 1) != 0)
            return false;
        std::lock_guard lock(mutex_);
        for (unsigned port = base; port < static_cast<unsigned>(base) + count; ++port)
            granted_.set(port);
        return true;
#else
        (void)base;
        (void)count;
        return false;
#endif
    }

    std::uint16_t in16(std::uint16_t port) override
    {
#ifdef VELMORA_HAVE_PORT_IO
        if (granted(port) && granted(static_cast<std::uint16_t>(port + 1)))
            return ::inw(port);
#else
        (void)port;
#endif
        return 0xFFFF;
    }

    void out16(std::uint16_t port, std::uint16_t value) override
    {
#ifdef VELMORA_HAVE_PORT_IO
        if (granted(port) && granted(static_cast<std::uint16_t>(port + 1)))
            ::outw(value, port);
#else
        (void)port;
        (void)value;
#endif
    }

private:
    bool granted(std::uint16_t port)
    {
        std::lock_guard lock(mutex_);
        return granted_.test(port);
    }

    std::mutex mutex_;
    std::bitset<0x10000> granted_;
};

std::atomic<PortIo *> installed{nullptr};

}  // namespace

PortIo &Ports()
{
    static RealPortIo real;
    PortIo *io = installed.load(std::memory_order_acquire);
    return io != nullptr ? *io : real;
}

void SetPortIo(PortIo *io)
{
    installed.store(io, std::memory_order_release);
}

}  // namespace platform
