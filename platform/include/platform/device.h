// Device open and buffered device requests (the card driver path). The real form opens a
// character device and issues ioctl requests; a provider installed by the card choice (the
// simulated card) or a test answers instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class Device {
public:
    virtual ~Device() = default;
    // Sends `code` with `in`; fills `out`. False when the request fails.
    virtual bool request(std::uint32_t code, const void *in, std::size_t inSize, void *out,
                         std::size_t outSize) = 0;
};

// The card driver's device.
inline constexpr const char *kCardDevicePath = "/dev/qrellis0";

using DeviceProvider = std::function<std::unique_ptr<Device>(const std::string &path)>;

// Opens an existing device for reading and writing; null when it cannot be opened.
std::unique_ptr<Device> OpenDevice(const std::string &path);
// Replaces how OpenDevice opens devices; an empty provider restores the real devices.
void SetDeviceProvider(DeviceProvider provider);

}  // namespace platform
