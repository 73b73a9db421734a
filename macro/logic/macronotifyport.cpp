#include "macronotifyport.h"

#include "macromessages.h"

namespace velmora {

MacroNotifyPort::MacroNotifyPort(Wake wake) : wake_(std::move(wake))
{
    window_.post = &MacroNotifyPort::post;
    window_.context = this;
}

MacroNotifyPort::~MacroNotifyPort()
{
    detach();
}

std::uint32_t MacroNotifyPort::bitOf(std::uint32_t message)
{
    if (message < kFirstMacroMessage || message > kLastMacroMessage)
        return 0;
    return 1u << (message - kFirstMacroMessage);
}

void MacroNotifyPort::detach()
{
    std::lock_guard<std::mutex> lock(mutex_);
    wake_ = nullptr;
}

void MacroNotifyPort::post(void *context, std::uint32_t message, std::uintptr_t, std::intptr_t)
{
    auto *self = static_cast<MacroNotifyPort *>(context);
    const std::uint32_t bit = bitOf(message);
    if (bit == 0)
        return;
    std::lock_guard<std::mutex> lock(self->mutex_);
    if (!self->wake_)
        return;
    // Only the first post since the window last took the bits wakes it.
    if (self->pending_.fetch_or(bit) == 0)
        self->wake_();
}

}  // namespace velmora
