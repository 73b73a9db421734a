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

// One request of a batch (Device::requests).
struct DeviceRequest {
    std::uint32_t code = 0;
    const void *in = nullptr;
    std::size_t inSize = 0;
    void *out = nullptr;
    std::size_t outSize = 0;
};

class Device {
public:
    virtual ~Device() = default;
    // Sends `code` with `in`; fills `out`. False when the request fails.
    virtual bool request(std::uint32_t code, const void *in, std::size_t inSize, void *out,
                         std::size_t outSize) = 0;
    // Sends `count` requests in their order, as as many calls of request() would; false as
    // soon as one fails, and the ones after it are not sent. By default one call each; a
    // device that can take several in one call (the simulated card) does.
    virtual bool requests(const DeviceRequest *batch, std::size_t count);
};

// The card driver's device.
inline constexpr const char *kCardDevicePath = "/dev/qrellis0";

using DeviceProvider = std::function<std::unique_ptr<Device>(const std::string &path)>;

// Opens an existing device for reading and writing; null when it cannot be opened.
std::unique_ptr<Device> OpenDevice(const std::string &path);
// Replaces how OpenDevice opens devices; an empty provider restores the real devices.
void SetDeviceProvider(DeviceProvider provider);

}  // namespace platform
