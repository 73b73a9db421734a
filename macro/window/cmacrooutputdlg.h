// One output window: a scrolling log of one kind of the macro's lines in a read-only text
// box. Modeless, owned by the macro window, created hidden; emptied each time it is shown or
// hidden, except when it opens by itself to show what came. The append rule lives in OutputLog; this class only shows its text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "outputlog.h"
#include "outputwindows.h"

class QPlainTextEdit;

namespace Ui {
class CMacroOutputDlg;
}

namespace velmora {

class CMacroOutputDlg : public QDialog {
    Q_OBJECT

public:
    CMacroOutputDlg(OutputWindowKind kind, QWidget *owner);
    ~CMacroOutputDlg() override;

    // Appends each line as "%s   \n", whether the window is visible or not.
    void appendLines(const std::vector<std::string> &lines);
    const OutputLog &log() const { return log_; }
    // The next show keeps the lines that came while the window was hidden.
    void keepLogOnNextShow() { keepLogOnShow_ = true; }
    QPlainTextEdit *textBox() const;

    void accept() override {}

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void clearLog();
    void showNewText();

    std::unique_ptr<Ui::CMacroOutputDlg> ui_;
    OutputLog log_;
    // What the text box shows: the log's text up to this length, of this generation.
    std::uint64_t shownGeneration_ = 0;
    std::size_t shownLength_ = 0;
    bool keepLogOnShow_ = false;
};

}  // namespace velmora
