#include "platform/device.h"

// System
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Standard library
#include <cstring>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// A character device such as /dev/qrellis0. Its driver is expected to answer the card's
// request codes as buffered requests: the buffer passed to ioctl carries the input on entry
// and holds the answer on return.
class CharacterDevice : public Device {
public:
    explicit CharacterDevice(int fd) : fd_(fd) {}
    ~CharacterDevice() override { ::close(fd_); }
    CharacterDevice(const CharacterDevice &) = delete;
    CharacterDevice &operator=(const CharacterDevice &) = delete;

    bool request(std::uint32_t code, const void *in, std::size_t inSize, void *out,
                 std::size_t outSize) override
    {
        if ((in == nullptr && inSize > 0) || (out == nullptr && outSize > 0))
            return false;
        std::vector<unsigned char> buffer(std::max<std::size_t>({inSize, outSize, 1}), 0);
        if (inSize > 0)
            std::memcpy(buffer.data(), in, inSize);
        if (::ioctl(fd_, static_cast<unsigned long>(code), buffer.data()) < 0)
            return false;
        if (outSize > 0)
            std::memcpy(out, buffer.data(), outSize);
        return true;
    }

private:
    int fd_;
};

struct ProviderState {
    std::mutex mutex;
    DeviceProvider provider;
};

ProviderState &Providers()
{
    static ProviderState state;
    return state;
}

std::unique_ptr<Device> OpenCharacterDevice(const std::string &path)
{
    // An existing device only: never create a file where the device should be.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_unique<CharacterDevice>(fd);
}

}  // namespace

bool Device::requests(const DeviceRequest *batch, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const DeviceRequest &r = batch[i];
        if (!request(r.code, r.in, r.inSize, r.out, r.outSize))
            return false;
    }
    return true;
}

std::unique_ptr<Device> OpenDevice(const std::string &path)
{
    DeviceProvider provider;
    {
        ProviderState &state = Providers();
        std::lock_guard lock(state.mutex);
        provider = state.provider;
    }
    // Called outside the lock: a provider may itself open devices.
    if (provider)
        return provider(path);
    return OpenCharacterDevice(path);
}

void SetDeviceProvider(DeviceProvider provider)
{
    ProviderState &state = Providers();
    std::lock_guard lock(state.mutex);
    state.provider = std::move(provider);
}

}  // namespace platform
