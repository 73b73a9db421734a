#include "ctracedlg.h"

// Qt
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <QShowEvent>

// Standard library
#include <utility>

#include "cfinddlg.h"
#include "cjumpdlg.h"
#include "formcaptions.h"
#include "framefinder.h"
#include "initialfocus.h"
#include "messagenumbers.h"
#include "nametable.h"
#include "traceheaderline.h"
#include "tracelistmodel.h"
#include "tracelistsource.h"
#include "tracelistview.h"
#include "tracestatisticsfeed.h"
#include "tracestatusbar.h"
#include "ui_ctracedlg.h"
#include "windowmessage.h"

namespace velmora {

CTraceDlg::CTraceDlg(const Links &links, QWidget *parent)
    : QDialog(parent, Qt::Window), ui_(std::make_unique<Ui::CTraceDlg>()),
      model_(std::make_unique<TraceListModel>()), links_(links)
{
    ui_->setupUi(this);
    ui_->headerLine->followColumnsOf(ui_->traceList);
    fitCaptions();
    // The status bar below everything else: the window grows by its height.
    statusBar_ = new TraceStatusBar(this);
    const int statusHeight = statusBar_->sizeHint().height();
    resize(width(), height() + statusHeight);
    statusBar_->setGeometry(0, height() - statusHeight, width(), statusHeight);
    QObject *mainWindow = links_.mainWindow;
    logic_ = std::make_unique<TraceWindowLogic>(
        *links_.state, *links_.card, *model_, *links_.macro, *links_.messages, *links_.profile,
        [mainWindow](std::uintptr_t wParam) {
            if (mainWindow)
                PostWindowMessage(mainWindow, kMonitorStateMessage, wParam, 0);
        });
    feed_ = std::make_unique<TraceStatisticsFeed>(*links_.state, [this] { return timeMode(); });
    ui_->traceList->setModel(model_.get());
    ui_->traceList->setNames(links_.names);
    if (links_.card && links_.card->functions)
        ui_->traceList->setDrawFrameText(links_.card->functions->DrawFrameText);
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        ui_->frameCombo->addItem(QString(QLatin1Char(letter)));
    // The frame is chosen from the list alone: typed text completes to no item and chooses
    // none (Enter does nothing), and the box shows the chosen frame again when typing ends.
    ui_->frameCombo->setCompleter(nullptr);
    ui_->frameCombo->lineEdit()->installEventFilter(this);
    connect(ui_->frameCombo->lineEdit(), &QLineEdit::editingFinished, this,
            &CTraceDlg::showChosenFrame);

    connect(ui_->monitorStartButton, &QPushButton::clicked, this, &CTraceDlg::monitorStart);
    connect(ui_->monitorStopButton, &QPushButton::clicked, this, &CTraceDlg::monitorStop);
    connect(ui_->frameStartButton, &QPushButton::clicked, this, &CTraceDlg::frameStart);
    connect(ui_->frameStopButton, &QPushButton::clicked, this, &CTraceDlg::frameStop);
    connect(ui_->findButton, &QPushButton::clicked, this, &CTraceDlg::findCommand);
    connect(ui_->jumpButton, &QPushButton::clicked, this, &CTraceDlg::jumpCommand);
    connect(ui_->closeButton, &QPushButton::clicked, this, &QWidget::hide);
    connect(ui_->macroButton, &QPushButton::clicked, this, [this] {
        if (links_.showMacroWindow)
            links_.showMacroWindow();
    });
    connect(ui_->autoScrollCheck, &QCheckBox::toggled, this,
            [this](bool checked) { logic_->setAutoScroll(checked); });
    connect(ui_->namesCheck, &QCheckBox::toggled, this, [this](bool checked) {
        logic_->setNameColumn(checked);
        ui_->traceList->setNameColumnShown(checked);
    });
    const bool haveNames = links_.names && !links_.names->empty();
    ui_->namesCheck->setEnabled(haveNames);
    ui_->namesCheck->setToolTip(
        haveNames ? QStringLiteral("The unit and command names after each frame text")
                  : QStringLiteral("No names file: names.ini in the settings folder, or velmora --names FILE"));
    addShortcuts();

    // Initialisation: the settings of the last run, frame "A", an empty list.
    const TraceChoices choices = logic_->initialise();
    ui_->autoScrollCheck->setChecked(choices.autoScroll);
    ui_->frameCombo->setCurrentIndex(0);
    (choices.interval ? ui_->intervalRadio : ui_->lapseRadio)->setChecked(true);
    (choices.continueMode ? ui_->continueRadio : ui_->manualRadio)->setChecked(true);
    ui_->namesCheck->setChecked(choices.nameColumn);
    // From here on the statistics follow the list (initialise emptied it before).
    model_->setFollower(feed_.get());
    statusBar_->setSource([this] { return statusTexts(); });
    applyControls();
    layout_.recordFirst(width(), height(), width(), height(), currentRects());
    setMinimumSize(size());
}

void CTraceDlg::fitCaptions()
{
    // Captions wider in this font than in the template's widen the window before its first
    // size is recorded; the list and its header line take the extra width, as they do when
    // the window is made wider.
    const int needed = FitCaptionsToFont(this);
    const int dx = needed - width();
    if (dx <= 0)
        return;
    resize(needed, height());
    for (QWidget *w : {static_cast<QWidget *>(ui_->traceList),
                       static_cast<QWidget *>(ui_->headerLine)})
        w->resize(w->width() + dx, w->height());
}

void CTraceDlg::addShortcuts()
{
    // Each works as a click on its button does, and only while the button is available.
    const std::pair<QKeySequence, QPushButton *> keys[] = {
        {QKeySequence(Qt::Key_F5), ui_->monitorStartButton},
        {QKeySequence(Qt::SHIFT | Qt::Key_F5), ui_->monitorStopButton},
        {QKeySequence(Qt::CTRL | Qt::Key_F), ui_->findButton},
    };
    for (const auto &[key, button] : keys) {
        auto *shortcut = new QShortcut(key, this);
        QPushButton *target = button;
        connect(shortcut, &QShortcut::activated, target, [target] {
            if (target->isEnabled())
                target->click();
        });
        target->setToolTip(target->text() + QStringLiteral(" (") +
                           key.toString(QKeySequence::NativeText) + QLatin1Char(')'));
    }
    auto *findNext = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(findNext, &QShortcut::activated, this, &CTraceDlg::findNextCommand);
    ui_->findButton->setToolTip(ui_->findButton->toolTip() + QStringLiteral("; the next match: ") +
                                QKeySequence(Qt::Key_F3).toString(QKeySequence::NativeText));
}

const BusStatistics &CTraceDlg::statistics() const
{
    return feed_->statistics();
}

std::uint64_t CTraceDlg::statisticsNowUs() const
{
    return feed_->nowUs(links_.state->Monitoring);
}

void CTraceDlg::traceLoaded()
{
    feed_->traceLoaded(model_->records());
    statusBar_->refresh();
}

TraceStatusTexts CTraceDlg::statusTexts() const
{
    const BusStatistics &s = feed_->statistics();
    EventAction start{};
    if (links_.monitorStartAction)
        start = links_.monitorStartAction();
    const CaptureState state = logic_->captureState(s.frames() > 0, WaitsForStartCondition(start));
    return MakeTraceStatusTexts(model_->count(), s.lastSecond(statisticsNowUs()), s.errors(),
                                CaptureStateText(state, start));
}

CTraceDlg::~CTraceDlg()
{
    logic_->destroyed(ui_->autoScrollCheck->isChecked(), ui_->continueRadio->isChecked(),
                      ui_->lapseRadio->isChecked());
}

void CTraceDlg::applyControls()
{
    const TraceControls &c = logic_->controls();
    QWidget *const focus = focusWidget();
    ui_->monitorStartButton->setEnabled(c.monitorStart);
    ui_->monitorStopButton->setEnabled(c.monitorStop);
    ui_->lapseRadio->setEnabled(c.timeMode);
    ui_->intervalRadio->setEnabled(c.timeMode);
    ui_->jumpButton->setEnabled(c.jumpFind);
    ui_->findButton->setEnabled(c.jumpFind);
    ui_->frameStartButton->setEnabled(c.frameStart);
    ui_->frameStopButton->setEnabled(c.frameStop);
    ui_->macroButton->setEnabled(c.macro);
    // The keyboard on a button that went grey moves to its partner, so Space on Monitor
    // Start and Space again stops (Qt would hand it to the next enabled control instead).
    const std::pair<QWidget *, QWidget *> partners[] = {
        {ui_->monitorStartButton, ui_->monitorStopButton},
        {ui_->monitorStopButton, ui_->monitorStartButton},
        {ui_->frameStartButton, ui_->frameStopButton},
        {ui_->frameStopButton, ui_->frameStartButton},
    };
    for (const auto &[from, to] : partners) {
        if (focus == from && !from->isEnabled() && to->isEnabled()) {
            to->setFocus(Qt::TabFocusReason);
            break;
        }
    }
}

void CTraceDlg::monitorStart()
{
    if (logic_->monitorStart())
        applyControls();
    statusBar_->refresh();
}

void CTraceDlg::monitorStop()
{
    if (logic_->monitorStop())
        applyControls();
    statusBar_->refresh();
}

void CTraceDlg::StopMonitoring()
{
    logic_->StopMonitoring();
    applyControls();
    statusBar_->refresh();
}

void CTraceDlg::showChosenFrame()
{
    ui_->frameCombo->setEditText(ui_->frameCombo->itemText(ui_->frameCombo->currentIndex()));
}

bool CTraceDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui_->frameCombo->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            showChosenFrame();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CTraceDlg::frameStart()
{
    logic_->frameStart(ui_->frameCombo->currentIndex(), ui_->continueRadio->isChecked());
    applyControls();
}

void CTraceDlg::frameStop()
{
    logic_->frameStop();
    applyControls();
}

void CTraceDlg::FrameStopAction()
{
    frameStop();
}

TimeMode CTraceDlg::timeMode() const
{
    return ui_->lapseRadio->isChecked() ? TimeMode::Lapse : TimeMode::Interval;
}

void CTraceDlg::findCommand()
{
    const TraceListSource trace(model_->records());
    const std::string before = FrameFinder::PreDialogMessage(trace);
    if (!before.empty())
        links_.messages->showMessage(MessageOwner::TraceWindow, before);
    CFindDlg dialog(findPattern_, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const bool hasSelection = model_->selection() >= 0;
    findPattern_ = dialog.pattern();
    searched_ = true;
    showFindOutcome(FindNextFrame(trace, findPattern_, hasSelection, logic_->NextFindIndex,
                                  links_.names));
}

void CTraceDlg::findNextCommand()
{
    if (!ui_->findButton->isEnabled())
        return;
    if (!searched_) {
        findCommand();
        return;
    }
    const TraceListSource trace(model_->records());
    showFindOutcome(FindNextFrame(trace, findPattern_, model_->selection() >= 0,
                                  logic_->NextFindIndex, links_.names));
}

void CTraceDlg::showFindOutcome(const FindOutcome &outcome)
{
    if (outcome.selectIndex >= 0)
        model_->setSelection(outcome.selectIndex);
    if (!outcome.message.empty())
        links_.messages->showMessage(MessageOwner::TraceWindow, outcome.message);
}

void CTraceDlg::jumpCommand()
{
    CJumpDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const JumpOutcome outcome =
        JumpInTrace(TraceListSource(model_->records()), dialog.jumpTarget(), dialog.number());
    if (outcome.changeSelection)
        model_->setSelection(outcome.selectIndex);
    if (!outcome.message.empty())
        links_.messages->showMessageWithDetail(MessageOwner::TraceWindow, outcome.message, outcome.detail);
}

void CTraceDlg::ClearRecords()
{
    logic_->ClearRecords();
    statusBar_->refresh();
}

void CTraceDlg::setFrameStartEnabled(bool enable)
{
    logic_->setFrameStartEnabled(enable);
    applyControls();
}

bool CTraceDlg::event(QEvent *event)
{
    if (event->type() == WindowMessageEvent::eventType()) {
        const auto *message = static_cast<WindowMessageEvent *>(event);
        if (message->message == kHorizontalScrollMessage)
            ui_->headerLine->setVisible(message->wParam == 0);
        return true;
    }
    return QDialog::event(event);
}

void CTraceDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window restored from the task bar is not "shown" in the window's own sense.
    if (event->spontaneous())
        return;
    logic_->shown();
    EventActionEnables enables{};
    if (links_.eventActionEnables)
        enables = links_.eventActionEnables();
    ui_->actEdit->setText(QString::fromStdString(EventActionSummary(enables)));
    applyControls();
    statusBar_->refresh();
    GiveInitialFocus(ui_->monitorStartButton);
}

void CTraceDlg::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (event->spontaneous())
        return;
    logic_->hidden();
    applyControls();
}

TraceWindowLayout::Rects CTraceDlg::currentRects() const
{
    TraceWindowLayout::Rects r;
    const QWidget *controls[TraceWindowLayout::ControlCount] = {
        ui_->monitorStartButton, ui_->monitorStopButton, ui_->macroButton,
        ui_->frameStartButton,   ui_->frameStopButton,   ui_->closeButton,
        ui_->autoScrollCheck,    ui_->traceList,         ui_->headerLine,
        ui_->namesCheck,         statusBar_};
    for (int i = 0; i < TraceWindowLayout::ControlCount; ++i) {
        const QRect g = controls[i]->geometry();
        r[i] = {g.x(), g.y(), g.width(), g.height()};
    }
    return r;
}

void CTraceDlg::placeControls(const TraceWindowLayout::Rects &rects)
{
    QWidget *controls[TraceWindowLayout::ControlCount] = {
        ui_->monitorStartButton, ui_->monitorStopButton, ui_->macroButton,
        ui_->frameStartButton,   ui_->frameStopButton,   ui_->closeButton,
        ui_->autoScrollCheck,    ui_->traceList,         ui_->headerLine,
        ui_->namesCheck,         statusBar_};
    for (int i = 0; i < TraceWindowLayout::ControlCount; ++i)
        controls[i]->setGeometry(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
}

void CTraceDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (placing_ || !layout_.recorded())
        return;
    const TraceWindowLayout::Result r = layout_.resized(width(), height(), width(), height());
    placing_ = true;
    if (r.snapBack)
        resize(r.windowWidth, r.windowHeight);
    placeControls(r.rects);
    placing_ = false;
}

void CTraceDlg::keyPressEvent(QKeyEvent *event)
{
    // Enter never closes or changes the window.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

}  // namespace velmora
