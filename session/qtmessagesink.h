// Message boxes on Qt: modal, OK only. Owned boxes carry the program's name as caption; the
// system boxes have no owner and the system's default error caption.
#pragma once

#include <QPointer>
#include <QWidget>

#include "messagesink.h"

namespace velmora {

inline constexpr const char *kProgramName = "Velmora";

class QtMessageSink : public MessageSink {
public:
    void setOwners(QWidget *mainWindow, QWidget *traceWindow)
    {
        mainWindow_ = mainWindow;
        traceWindow_ = traceWindow;
    }
    void showMessage(MessageOwner owner, const std::string &text) override;

private:
    // The trace window goes before the main window (at exit or after a fatal report).
    QPointer<QWidget> mainWindow_;
    QPointer<QWidget> traceWindow_;
};

}  // namespace velmora
