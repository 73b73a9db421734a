// Message boxes on Qt: modal, OK only. Owned boxes carry the program's name as caption; the
// system boxes have no owner and the system's default error caption.
#pragma once

#include "messagesink.h"

class QWidget;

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
    QWidget *mainWindow_ = nullptr;
    QWidget *traceWindow_ = nullptr;
};

}  // namespace velmora
