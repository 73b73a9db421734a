#include "windowmessage.h"

// Qt
#include <QBasicTimer>
#include <QCoreApplication>
#include <QObject>
#include <QTimerEvent>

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

namespace {

QEvent::Type HandOverEventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace

// Lives on the target's thread: takes the hand-over events and the end of the rest there.
class WindowMessagePort::Courier : public QObject {
public:
    explicit Courier(WindowMessagePort &port) : port_(port) {}

    // A coarse timer, like the trace list's own: the end of a rest and the list's next
    // announcement fall into one wake-up.
    void startRest() { rest_.start(kMessageBatchMs, Qt::CoarseTimer, this); }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == HandOverEventType()) {
            port_.handOver();
            return true;
        }
        if (event->type() == QEvent::Timer &&
            static_cast<QTimerEvent *>(event)->timerId() == rest_.timerId()) {
            rest_.stop();
            port_.endRest();
            return true;
        }
        return QObject::event(event);
    }

private:
    WindowMessagePort &port_;
    QBasicTimer rest_;
};

WindowMessagePort::WindowMessagePort(QObject *target)
    : target_(target), courier_(std::make_unique<Courier>(*this))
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
    queue_.clear();
}

void WindowMessagePort::post(void *context, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam)
{
    auto *self = static_cast<WindowMessagePort *>(context);
    std::lock_guard<std::mutex> lock(self->mutex_);
    if (!self->target_)
        return;
    self->queue_.push_back(Message{message, wParam, lParam});
    if (!self->resting_ && !self->handOverAsked_)
        self->askForHandOver();
}

void WindowMessagePort::askForHandOver()
{
    handOverAsked_ = true;
    QCoreApplication::postEvent(courier_.get(), new QEvent(HandOverEventType()));
}

void WindowMessagePort::handOver()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handOverAsked_ = false;
    }
    bool handedOver = false;
    for (;;) {
        Message message;
        QObject *target = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.empty() || !target_)
                break;
            message = queue_.front();
            queue_.pop_front();
            target = target_;
            // The handler may open a message box: its event loop takes what follows.
            if (!queue_.empty() && !handOverAsked_)
                askForHandOver();
        }
        WindowMessageEvent event(message.message, message.wParam, message.lParam);
        QCoreApplication::sendEvent(target, &event);
        handedOver = true;
    }
    if (!handedOver)
        return;
    const Clock::time_point now = Clock::now();
    const bool follows =
        restGathered_ || now - lastHandOver_ <= std::chrono::milliseconds(kMessageBatchMs);
    lastHandOver_ = now;
    restGathered_ = false;
    if (!follows)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!target_)
            return;
        resting_ = true;
    }
    courier_->startRest();
}

void WindowMessagePort::endRest()
{
    bool waiting = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        resting_ = false;
        waiting = !queue_.empty() && !handOverAsked_;
    }
    if (!waiting)
        return;
    restGathered_ = true;
    handOver();
}

}  // namespace velmora
