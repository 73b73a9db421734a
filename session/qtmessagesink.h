// Message boxes on Qt: modal, OK only or Yes/No. Owned boxes carry the program's name as
// caption and open centred on their owner; the system boxes have no owner and the system's
// default error caption. Every box is wide enough for its caption to show whole in the title
// bar, which a window manager elides otherwise.
#pragma once

#include <QPointer>
#include <QWidget>

#include "messagesink.h"

namespace velmora {

inline constexpr const char *kProgramName = "Velmora";

class QtMessageSink : public MessageSink {
public:
    void setOwners(QWidget *mainWindow, QWidget *traceWindow, QWidget *macroWindow = nullptr)
    {
        mainWindow_ = mainWindow;
        traceWindow_ = traceWindow;
        macroWindow_ = macroWindow;
    }
    void showMessage(MessageOwner owner, const std::string &text) override;
    // The detail as the box's informative text, under the message.
    void showMessageWithDetail(MessageOwner owner, const std::string &text, const std::string &detail) override;
    Answer askYesNo(MessageOwner owner, const std::string &text) override;

private:
    QWidget *ownerWindow(MessageOwner owner) const;

    // The trace window goes before the main window (at exit or after a fatal report).
    QPointer<QWidget> mainWindow_;
    QPointer<QWidget> traceWindow_;
    QPointer<QWidget> macroWindow_;
};

// The room a title bar takes besides its caption: the window icon and the buttons.
inline constexpr int kTitleBarAllowance = 160;

// The least width of a box whose caption is `caption`, in the title bar's (bold) font.
int MessageBoxMinimumWidth(const QString &caption);

}  // namespace velmora
