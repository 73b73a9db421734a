// Named counting semaphore with a timed wait. Names are process-wide: opening the same
// name twice gives the same semaphore.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class NamedSemaphore {
public:
    // Creates or opens `name`; null when it cannot be made.
    static std::shared_ptr<NamedSemaphore> open(const std::string &name, int initial, int maximum);
    virtual ~NamedSemaphore() = default;
    virtual bool wait(std::uint32_t timeoutMs) = 0;  // true when obtained
    virtual bool release() = 0;                     // false when already at its maximum
};

}  // namespace platform
