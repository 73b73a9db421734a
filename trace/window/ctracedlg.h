// The trace window: the trace list, Monitor Start/Stop, Frame Start/Stop, the time mode,
// Auto Scroll and the event action summary. Modeless, owned by the main window, hidden
// by Close; the rules live in TraceWindowLogic, this class only binds them to the controls.
#pragma once

#include <functional>
#include <memory>

#include <QDialog>

#include "findpattern.h"
#include "tracewindowcontrol.h"
#include "tracewindowlayout.h"
#include "tracewindowlogic.h"

namespace Ui {
class CTraceDlg;
}

namespace velmora {

class TraceListModel;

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
        std::function<void()> showMacroWindow;
    };

    CTraceDlg(const Links &links, QWidget *parent);
    // Destruction stops monitoring in the library and saves the window's settings.
    ~CTraceDlg() override;

    TraceListModel &traceList() { return *model_; }
    TraceWindowLogic &logic() { return *logic_; }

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
    void jumpCommand();
    TraceWindowLayout::Rects currentRects() const;
    void placeControls(const TraceWindowLayout::Rects &rects);

    std::unique_ptr<Ui::CTraceDlg> ui_;
    std::unique_ptr<TraceListModel> model_;
    std::unique_ptr<TraceWindowLogic> logic_;
    Links links_;
    TraceWindowLayout layout_;
    // Remembered for the rest of the run; where the next search starts is NextFindIndex.
    FindPattern findPattern_;
    bool placing_ = false;
};

}  // namespace velmora
