#include "windowmessage.h"

// Qt
#include <QCoreApplication>

namespace velmora {

QEvent::Type WindowMessageEvent::eventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostWindowMessage(QObject *target, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam)
{
    QCoreApplication::postEvent(target, new WindowMessageEvent(message, wParam, lParam));
}

WindowMessagePort::WindowMessagePort(QObject *target) : target_(target)
{
    window_.post = &WindowMessagePort::post;
    window_.context = this;
}

WindowMessagePort::~WindowMessagePort()
{
    detach();
}

void WindowMessagePort::detach()
{
    std::lock_guard<std::mutex> lock(mutex_);
    target_ = nullptr;
}

void WindowMessagePort::post(void *context, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam)
{
    auto *self = static_cast<WindowMessagePort *>(context);
    std::lock_guard<std::mutex> lock(self->mutex_);
    if (self->target_)
        PostWindowMessage(self->target_, message, wParam, lParam);
}

}  // namespace velmora
