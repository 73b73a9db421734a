#include "cmacrodlg.h"

// Qt
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>

#include "cmacrooutputdlg.h"
#include "dialogfont.h"
#include "initialfocus.h"
#include "macromessages.h"
#include "outputdrain.h"
#include "qtfilechooser.h"
#include "ui_cmacrodlg.h"
#include "virtualkeys.h"
#include "windowmessage.h"
#include "windowonscreen.h"
#include "windowplacementkeeper.h"

namespace velmora {

CMacroDlg::CMacroDlg(const Links &links, QWidget *parent)
    : QDialog(parent, Qt::Window), ui_(std::make_unique<Ui::CMacroDlg>()),
      notify_([this] { PostWindowMessage(this, kFirstMacroMessage, 0, 0); }), links_(links)
{
    ui_->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    ApplyDialogFont(this);
    if (!links_.files) {
        ownFiles_ = std::make_unique<QtFileChooser>(this);
        links_.files = ownFiles_.get();
    }
    logic_ = std::make_unique<MacroWindowLogic>(links_, notify_);

    connect(ui_->loadButton, &QPushButton::clicked, this, &CMacroDlg::load);
    connect(ui_->executeButton, &QPushButton::clicked, this, &CMacroDlg::execute);
    connect(ui_->abortButton, &QPushButton::clicked, this, &CMacroDlg::abort);
    connect(ui_->closeButton, &QPushButton::clicked, this, &CMacroDlg::closeWindow);
    for (const VirtualKeyButton &k : kVirtualKeyButtons) {
        const std::int32_t key = k.key;
        connect(button(k.buttonId), &QPushButton::clicked, this, [this, key] { virtualKey(key); });
    }
    for (const OutputWindowTraits &t : kOutputWindows) {
        auto &window = outputs_[static_cast<int>(t.kind)];
        window = std::make_unique<CMacroOutputDlg>(t.kind, this);
        // A size the user gave an output window lasts for the rest of the run.
        new WindowPlacementKeeper(window.get());
        const OutputWindowKind kind = t.kind;
        connect(button(t.showButtonId), &QPushButton::clicked, this,
                [this, kind] { showOutputWindow(kind); });
    }
    for (QWidget *control : findChildren<QWidget *>()) {
        if (control->window() == this)
            control->installEventFilter(this);
    }
    roundTimer_.setSingleShot(true);
    roundTimer_.setInterval(kRoundIntervalMs);
    connect(&roundTimer_, &QTimer::timeout, this, &CMacroDlg::takeOutput);

    // Opening: the output windows exist hidden; the master address from the last run.
    ui_->addressEdit->setText(QString::fromStdString(logic_->opening()));
    applyControls();
}

CMacroDlg::~CMacroDlg()
{
    destroying_ = true;
    roundTimer_.stop();
    logic_->destroyed(ui_->addressEdit->text().toStdString());
    notify_.detach();
}

QPushButton *CMacroDlg::button(int controlId) const
{
    for (QPushButton *b : findChildren<QPushButton *>()) {
        if (b->property("controlId").toInt() == controlId && b->window() == this)
            return b;
    }
    return nullptr;
}

CMacroOutputDlg *CMacroDlg::outputWindow(OutputWindowKind kind) const
{
    return outputs_[static_cast<int>(kind)].get();
}

void CMacroDlg::EnableExecute(bool enable)
{
    logic_->EnableExecute(enable);
    applyControls();
}

void CMacroDlg::applyControls()
{
    const MacroControls &c = logic_->controls();
    ui_->addressEdit->setEnabled(c.addressEdit);
    ui_->loadButton->setEnabled(c.load);
    ui_->executeButton->setEnabled(c.execute);
    ui_->abortButton->setEnabled(c.abort);
    ui_->statusEdit->setText(QString::fromStdString(logic_->statusText()));
    setWindowTitle(QString::fromStdString(logic_->caption()));
}

void CMacroDlg::load()
{
    logic_->load();
    applyControls();
}

void CMacroDlg::execute()
{
    const bool started = logic_->execute(ui_->addressEdit->text().toStdString());
    applyControls();
    if (started)
        setFocus(Qt::OtherFocusReason);
}

void CMacroDlg::abort()
{
    logic_->abort();
    applyControls();
    // What the aborted run printed last is still shown.
    takeOutput();
}

void CMacroDlg::closeWindow()
{
    logic_->close();
    hideOutputWindows();
    applyControls();
    hide();
}

void CMacroDlg::reject()
{
    closeWindow();
}

void CMacroDlg::virtualKey(std::int32_t key)
{
    logic_->virtualKey(key, ui_->upRadio->isChecked());
}

void CMacroDlg::showOutputWindow(OutputWindowKind kind)
{
    CMacroOutputDlg *window = outputWindow(kind);
    const OutputWindowTraits &t = TraitsOf(kind);
    const QRect macro = frameGeometry();
    const QPoint place(macro.left() + t.offsetX, macro.top() + macro.height() + t.offsetY);
    MoveOnScreen(window, place);
    window->show();
    window->raise();
}

void CMacroDlg::hideOutputWindows()
{
    for (auto &window : outputs_)
        window->hide();
}

void CMacroDlg::takeOutput()
{
    if (destroying_)
        return;
    const std::uint32_t endBit = MacroNotifyPort::bitOf(kMacroEndMessage);
    const std::uint32_t pending = notify_.takePending();
    const OutputBatch batch =
        TakeOutput(*links_.engine, logic_->engine(), kLinesPerRound);
    for (int i = 0; i < kOutputWindowCount; ++i)
        outputs_[i]->appendLines(batch.lines[i]);
    if (!batch.lines[static_cast<int>(OutputWindowKind::Error)].empty())
        logic_->errorLinesCame();
    if (batch.more) {
        notify_.keep(pending & endBit);
        if (!roundTimer_.isActive())
            roundTimer_.start();
        return;
    }
    if (pending & endBit) {
        logic_->macroEnded();
        applyControls();
        if (logic_->endedWithError())
            openErrorWindow();
    }
}

void CMacroDlg::openErrorWindow()
{
    CMacroOutputDlg *window = outputWindow(OutputWindowKind::Error);
    if (window->isVisible()) {
        window->raise();
        return;
    }
    window->keepLogOnNextShow();
    showOutputWindow(OutputWindowKind::Error);
}

bool CMacroDlg::event(QEvent *event)
{
    if (event->type() == WindowMessageEvent::eventType()) {
        // Further rounds of a flood wait for the timer.
        if (!roundTimer_.isActive())
            takeOutput();
        return true;
    }
    return QDialog::event(event);
}

void CMacroDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    if (logic_->shown()) {
        raise();
        activateWindow();
        GiveInitialFocus(ui_->addressEdit);
    }
    applyControls();
}

bool CMacroDlg::takeVirtualKey(const QKeyEvent *event)
{
    const int key = event->key();
    std::int32_t number = -1;
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        number = key - Qt::Key_0;
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F9)
        number = 10 + (key - Qt::Key_F1);
    else if (key == Qt::Key_Up)
        number = OSTRIK_KEY_UP;
    else if (key == Qt::Key_Down)
        number = OSTRIK_KEY_DOWN;
    else if (key == Qt::Key_Left)
        number = OSTRIK_KEY_LEFT;
    else if (key == Qt::Key_Right)
        number = OSTRIK_KEY_RIGHT;
    if (number < 0 || !logic_->executing())
        return false;
    if (!event->isAutoRepeat())
        virtualKey(number);
    return true;
}

void CMacroDlg::keyPressEvent(QKeyEvent *event)
{
    if (!takeVirtualKey(event))
        QDialog::keyPressEvent(event);
}

bool CMacroDlg::eventFilter(QObject *watched, QEvent *event)
{
    // A control with the keyboard (a button after a click) would use an arrow key to move the
    // keyboard on; during a run the key goes to the macro instead.
    if (event->type() == QEvent::KeyPress && takeVirtualKey(static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void CMacroDlg::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (event->spontaneous() || destroying_)
        return;
    logic_->hidden();
    hideOutputWindows();
    applyControls();
}

}  // namespace velmora
