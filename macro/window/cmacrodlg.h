// The macro window: the master address, Load, Execute and Abort, the status line, the
// buttons of the four output windows, the virtual keys with their Up/Down state, and Close.
// Modeless, owned by the main window, created hidden. It takes the engine's output in
// batches and feeds the output windows. The rules live in MacroWindowLogic; this class only
// binds them to the controls.
#pragma once

#include <array>
#include <memory>

#include <QDialog>
#include <QTimer>

#include "macronotifyport.h"
#include "macrowindowlogic.h"
#include "macrowindowport.h"
#include "outputwindows.h"

class QPushButton;

namespace Ui {
class CMacroDlg;
}

namespace velmora {

class CMacroOutputDlg;
class QtFileChooser;

class CMacroDlg : public QDialog, public MacroWindowPort {
    Q_OBJECT

public:
    using Links = MacroWindowLogic::Links;

    // Lines of each kind taken in one round; a flood is taken in rounds this far apart, so
    // the window keeps answering the user between them.
    static constexpr int kLinesPerRound = 200;
    static constexpr int kRoundIntervalMs = 20;

    CMacroDlg(const Links &links, QWidget *parent);
    // Destruction stops the macro and the engine and saves the master address.
    ~CMacroDlg() override;

    MacroWindowLogic &logic() { return *logic_; }
    CMacroOutputDlg *outputWindow(OutputWindowKind kind) const;

    // MacroWindowPort
    bool macroFileLoaded() const override { return logic_->macroFileLoaded(); }
    void EnableExecute(bool enable) override;

    // Enter does nothing; Esc and the close box work as Close.
    void accept() override {}
    void reject() override;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // While a macro runs, the digit, F1 to F9 and arrow keys of the keyboard work as the
    // virtual keys of the same names, whichever of the window's controls has the keyboard.
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The push button of this window's form with that number.
    QPushButton *button(int controlId) const;
    void applyControls();
    void load();
    void execute();
    void abort();
    void closeWindow();
    void virtualKey(std::int32_t key);
    // Hands a keyboard key to the macro as its virtual key; false when it is none or no
    // macro runs.
    bool takeVirtualKey(const QKeyEvent *event);
    void showOutputWindow(OutputWindowKind kind);
    // At the end of a run with an error: the Error Window opens with the lines it got.
    void openErrorWindow();
    void hideOutputWindows();
    // One round of taking the engine's output; the end of a run is handled once its output
    // has been taken.
    void takeOutput();

    std::unique_ptr<Ui::CMacroDlg> ui_;
    std::unique_ptr<QtFileChooser> ownFiles_;
    MacroNotifyPort notify_;
    std::unique_ptr<MacroWindowLogic> logic_;
    std::array<std::unique_ptr<CMacroOutputDlg>, kOutputWindowCount> outputs_;
    Links links_;
    QTimer roundTimer_;
    bool destroying_ = false;
};

}  // namespace velmora
