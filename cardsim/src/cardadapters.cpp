// The platform layer's device and port interfaces, answered by the simulated card.
#include <cstring>

#include "cardsim/simcard.h"
#include "platform/device.h"
#include "platform/ports.h"

namespace cardsim {

namespace {

class SimDriverDevice final : public platform::Device {
public:
    explicit SimDriverDevice(std::shared_ptr<SimCard> card) : card_(std::move(card)) {}
    bool request(std::uint32_t code, const void *in, std::size_t inSize, void *out,
                 std::size_t outSize) override
    {
        return card_->driverRequest(code, in, inSize, out, outSize);
    }
    // The field's registers come as one batch: one call into the card for them all.
    bool requests(const platform::DeviceRequest *batch, std::size_t count) override
    {
        for (std::size_t i = 0; i < count; ++i) {
            const platform::DeviceRequest &r = batch[i];
            if (!card_->driverRequest(r.code, r.in, r.inSize, r.out, r.outSize))
                return false;
        }
        return true;
    }

private:
    std::shared_ptr<SimCard> card_;
};

class SimPortIo final : public platform::PortIo {
public:
    explicit SimPortIo(std::shared_ptr<SimCard> card) : card_(std::move(card)) {}
    bool enable(std::uint16_t, std::uint16_t) override { return true; }
    std::uint16_t in16(std::uint16_t port) override { return card_->portIn(port); }
    void out16(std::uint16_t port, std::uint16_t value) override { card_->portOut(port, value); }

private:
    std::shared_ptr<SimCard> card_;
};

}  // namespace

std::unique_ptr<platform::Device> MakeDriverDevice(std::shared_ptr<SimCard> card)
{
    return std::make_unique<SimDriverDevice>(std::move(card));
}

std::unique_ptr<platform::PortIo> MakePortIo(std::shared_ptr<SimCard> card)
{
    return std::make_unique<SimPortIo>(std::move(card));
}

}  // namespace cardsim
