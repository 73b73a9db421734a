// Helpers for the GUI tests on the offscreen platform: controls found by their number, waiting
// on a condition while the event loop runs, answering a modal dialog from inside its own loop,
// and a fresh program directory per test. Every bound stretches with VELMORA_TEST_TIME_SCALE.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "support/testtime.h"

namespace velmora::test {

// The control of `root` (or one of its windows) with this number, of kind T.
template <typename T = QWidget>
T *ControlById(const QObject *root, int id)
{
    for (T *w : root->findChildren<T *>())
        if (w->property("controlId").isValid() && w->property("controlId").toInt() == id)
            return w;
    return nullptr;
}

inline QAction *ActionById(const QObject *root, int id)
{
    return ControlById<QAction>(root, id);
}

// Runs the event loop until `condition` holds or `timeoutMs` (scaled) has passed; returns the
// condition.
inline bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(static_cast<qint64>(velmoratest::ScaledMs(timeoutMs)));
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qWait(2);
    }
    return true;
}

// Waits until `window` is shown on the screen, or is the active window.
inline bool WaitForExposed(QWidget *window)
{
    return QTest::qWaitForWindowExposed(window, static_cast<int>(velmoratest::ScaledMs(20000)));
}
inline bool WaitForActive(QWidget *window)
{
    return QTest::qWaitForWindowActive(window, static_cast<int>(velmoratest::ScaledMs(20000)));
}

// A modal dialog that an answering function left open because a fatal assertion in it
// returned early is closed, so the test ends with that failure instead of waiting in the
// dialog's own event loop for ever.
inline void CloseIfLeftOpenByAFailure(const QPointer<QWidget> &dialog)
{
    if (!dialog || !dialog->isVisible() || !::testing::Test::HasFatalFailure())
        return;
    if (auto *d = qobject_cast<QDialog *>(dialog.data()))
        d->done(QDialog::Rejected);
    else
        dialog->close();
}

// Runs the event loop for `ms` milliseconds (to show that something does not happen).
inline void RunEventsFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The control of `window` itself (not of a window it owns) with number `id`, or null.
template <class T>
T *Control(QWidget *window, int id)
{
    for (T *child : window->findChildren<T *>()) {
        if (child->property("controlId").toInt() == id && child->window() == window)
            return child;
    }
    return nullptr;
}

// Once a modal dialog of type D is open, runs `act` on it (which must close it). Returns a
// flag that tells whether the dialog was seen; the watch gives up after 30 s (scaled).
template <class D>
std::shared_ptr<bool> WhenModal(std::function<void(D &)> act)
{
    auto seen = std::make_shared<bool>(false);
    auto *timer = new QTimer;
    timer->setInterval(5);
    auto deadline =
        std::make_shared<QDeadlineTimer>(static_cast<qint64>(velmoratest::ScaledMs(30000)));
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, seen, act] {
        if (auto *dialog = qobject_cast<D *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            *seen = true;
            const QPointer<QWidget> open(dialog);
            act(*dialog);
            CloseIfLeftOpenByAFailure(open);
        } else if (deadline->hasExpired()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
    return seen;
}

// Once a modal dialog of kind T is open, calls `act` with it from the dialog's own event
// loop; `act` closes it. Returns the timer, which stops itself after acting.
template <typename T>
QTimer *WhenModalOpens(std::function<void(T *)> act)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        T *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        const QPointer<QWidget> open(dialog);
        act(dialog);
        CloseIfLeftOpenByAFailure(open);
    });
    timer->start();
    return timer;
}

// A fresh VELMORA_HOME for one test, removed afterwards.
class ProgramHome {
public:
    ProgramHome()
    {
        char pattern[] = "/tmp/velmora-gui-test-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            path_ = pattern;
        setenv("VELMORA_HOME", path_.c_str(), 1);
    }
    ~ProgramHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string &path() const { return path_; }
    std::string profilePath() const { return path_ + "/velmora.INI"; }

private:
    std::string path_;
};

}  // namespace velmora::test
