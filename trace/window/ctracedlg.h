// The trace window: the trace list, Monitor Start/Stop, Frame Start/Stop, the time mode,
// Auto Scroll and the event action summary. Modeless, owned by the main window, hidden
// by Close; the rules live in TraceWindowLogic, this class only binds them to the controls.
#pragma once

#include <functional>
#include <memory>

#include <QDialog>

#include "findpattern.h"
#include "framefinder.h"
#include "tracewindowcontrol.h"
#include "tracewindowlayout.h"
#include "tracewindowlogic.h"

namespace Ui {
class CTraceDlg;
}

namespace velmora {

class NameTable;
class TraceListModel;
class TraceStatisticsFeed;
class TraceStatusBar;
class BusStatistics;

class CTraceDlg : public QDialog, public TraceWindowControl {
    Q_OBJECT

public:
    struct Links {
        TraceState *state = nullptr;
        CardLink *card = nullptr;
        MacroWindowPort *macro = nullptr;
        MessageSink *messages = nullptr;
        ProfileAccess *profile = nullptr;
        QObject *mainWindow = nullptr;                         // receives message 1174
        std::function<EventActionEnables()> eventActionEnables;
        // The "Monitor Start" event action as the conditions hold it (the status bar tells
        // a capture that waits for it).
        std::function<EventAction()> monitorStartAction;
        std::function<void()> showMacroWindow;
        const NameTable *names = nullptr;  // the name column's; none: no names
    };

    CTraceDlg(const Links &links, QWidget *parent);
    // Destruction stops monitoring in the library and saves the window's settings.
    ~CTraceDlg() override;

    TraceListModel &traceList() { return *model_; }
    TraceWindowLogic &logic() { return *logic_; }
    // The statistics of the trace, kept as the list changes.
    const BusStatistics &statistics() const;
    // "Now" on the statistics' timeline (live while monitoring).
    std::uint64_t statisticsNowUs() const;
    // A trace file was loaded into the list.
    void traceLoaded();

    // TraceWindowControl
    void StopMonitoring() override;
    void FrameStopAction() override;
    TimeMode timeMode() const override;

    void ClearRecords();
    // The macro window disables Frame Start around a macro run.
    void setFrameStartEnabled(bool enable);

    void accept() override {}

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyControls();
    void fitCaptions();
    void monitorStart();
    void monitorStop();
    void showChosenFrame();
    void frameStart();
    void frameStop();
    void findCommand();
    // F3: the last search again from where it stopped; before any search, Find.
    void findNextCommand();
    void showFindOutcome(const FindOutcome &outcome);
    void jumpCommand();
    void addShortcuts();
    TraceStatusTexts statusTexts() const;
    TraceWindowLayout::Rects currentRects() const;
    void placeControls(const TraceWindowLayout::Rects &rects);

    std::unique_ptr<Ui::CTraceDlg> ui_;
    std::unique_ptr<TraceListModel> model_;
    std::unique_ptr<TraceWindowLogic> logic_;
    std::unique_ptr<TraceStatisticsFeed> feed_;
    TraceStatusBar *statusBar_ = nullptr;
    Links links_;
    TraceWindowLayout layout_;
    // Remembered for the rest of the run; where the next search starts is NextFindIndex.
    FindPattern findPattern_;
    bool searched_ = false;  // a search has been made with findPattern_
    bool placing_ = false;
};

}  // namespace velmora
