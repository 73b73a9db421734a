#include "qtmessagesink.h"

// Standard library
#include <algorithm>

// Qt
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QSpacerItem>

namespace velmora {

namespace {

QString Caption(MessageOwner owner)
{
    return owner == MessageOwner::System ? QStringLiteral("Error")
                                         : QString::fromLatin1(kProgramName);
}

// A box that opens centred on its owner window (Qt centres it on the owner before it knows
// its final size, and a window manager may place it elsewhere), inside the owner's screen.
class OwnedMessageBox : public QMessageBox {
public:
    OwnedMessageBox(const QString &caption, const QString &text, StandardButtons buttons,
                    QWidget *owner)
        : QMessageBox(QMessageBox::NoIcon, caption, text, buttons, owner), owner_(owner)
    {
        // The spacer spans the grid under everything: the box is never narrower than it.
        if (auto *grid = qobject_cast<QGridLayout *>(layout())) {
            grid->addItem(new QSpacerItem(MessageBoxMinimumWidth(caption), 0,
                                          QSizePolicy::Minimum, QSizePolicy::Fixed),
                          grid->rowCount(), 0, 1, grid->columnCount());
        }
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        // The base class gives the box its final size here, before it is mapped.
        QMessageBox::showEvent(event);
        if (!owner_)
            return;
        const QRect ownerFrame = owner_->window()->frameGeometry();
        QRect box(QPoint(0, 0), frameGeometry().size());
        box.moveCenter(ownerFrame.center());
        if (QScreen *screen = owner_->window()->screen()) {
            const QRect area = screen->availableGeometry();
            box.moveLeft(std::max(area.left(), std::min(box.left(), area.right() - box.width())));
            box.moveTop(std::max(area.top(), std::min(box.top(), area.bottom() - box.height())));
        }
        move(box.topLeft());
    }

private:
    QPointer<QWidget> owner_;
};

}  // namespace

int MessageBoxMinimumWidth(const QString &caption)
{
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    return QFontMetrics(titleFont).horizontalAdvance(caption) + kTitleBarAllowance;
}

QWidget *QtMessageSink::ownerWindow(MessageOwner owner) const
{
    switch (owner) {
    case MessageOwner::MainWindow: return mainWindow_;
    case MessageOwner::TraceWindow: return traceWindow_;
    case MessageOwner::MacroWindow: return macroWindow_;
    case MessageOwner::System: return nullptr;
    }
    return nullptr;
}

void QtMessageSink::showMessage(MessageOwner owner, const std::string &text)
{
    OwnedMessageBox box(Caption(owner), QString::fromStdString(text), QMessageBox::Ok,
                        ownerWindow(owner));
    // exec() runs a nested loop: window messages posted meanwhile are handled in it.
    box.exec();
}

void QtMessageSink::showMessageWithDetail(MessageOwner owner, const std::string &text,
                                          const std::string &detail)
{
    OwnedMessageBox box(Caption(owner), QString::fromStdString(text), QMessageBox::Ok,
                        ownerWindow(owner));
    box.setInformativeText(QString::fromStdString(detail));
    box.exec();
}

MessageSink::Answer QtMessageSink::askYesNo(MessageOwner owner, const std::string &text)
{
    OwnedMessageBox box(Caption(owner), QString::fromStdString(text),
                        QMessageBox::Yes | QMessageBox::No, ownerWindow(owner));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

}  // namespace velmora
