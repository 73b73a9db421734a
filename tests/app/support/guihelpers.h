// Helpers for the tests that drive windows on the offscreen platform: controls found by their
// control numbers, waiting on a condition, and acting on a modal dialog once it is open.
#pragma once

#include <functional>
#include <memory>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>

namespace velmora::test {

inline constexpr int kWaitMs = 10000;

// The control of `window` that carries control number `id` (null when there is none).
template <class T>
T *Control(QWidget *window, int id)
{
    for (T *child : window->findChildren<T *>()) {
        if (child->property("controlId").toInt() == id && child->window() == window)
            return child;
    }
    return nullptr;
}

// Runs the event loop until `done` holds or 10 s have passed; returns whether it holds.
inline bool WaitFor(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(kWaitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Once a modal dialog of type D is open, runs `act` on it (which must close it). Returns a
// flag that tells whether the dialog was seen; the watch gives up after 10 s.
template <class D>
std::shared_ptr<bool> WhenModal(std::function<void(D &)> act)
{
    auto seen = std::make_shared<bool>(false);
    auto *timer = new QTimer;
    timer->setInterval(5);
    auto deadline = std::make_shared<QDeadlineTimer>(kWaitMs);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, seen, act] {
        if (auto *dialog = qobject_cast<D *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            *seen = true;
            act(*dialog);
        } else if (deadline->hasExpired()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
    return seen;
}

}  // namespace velmora::test
