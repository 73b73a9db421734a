// The find dialog: broadcast choice, master, slave, control, size, 24 data fields and the
// text of the frame's names. It opens with the trace window's pattern and reads its controls
// back into a pattern when it closes, whichever button closed it; "Find" accepts, "Cancel"
// and Esc cancel.
#pragma once

#include <array>
#include <memory>

#include <QDialog>

#include "findpattern.h"

class QLineEdit;

namespace Ui {
class CFindDlg;
}

namespace velmora {

class CFindDlg : public QDialog {
    Q_OBJECT

public:
    CFindDlg(const FindPattern &pattern, QWidget *parent);
    ~CFindDlg() override;

    // The pattern as read back when the dialog closed (before that, the one it opened with).
    const FindPattern &pattern() const { return pattern_; }

    void done(int result) override;

private:
    std::unique_ptr<Ui::CFindDlg> ui_;
    std::array<QLineEdit *, kFindDataFields> dataEdits_{};
    FindPattern pattern_;
};

}  // namespace velmora
