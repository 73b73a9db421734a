// The jump dialog: Top, Last or Number with its edit box. It opens with Number checked and
// the text 0 and reads its controls back when it closes, whichever button closed it; "Jump"
// accepts, "Cancel" and Esc cancel. Nothing is kept between two uses.
#pragma once

#include <cstdint>
#include <memory>

#include <QDialog>

#include "tracejump.h"

namespace Ui {
class CJumpDlg;
}

namespace velmora {

class CJumpDlg : public QDialog {
    Q_OBJECT

public:
    explicit CJumpDlg(QWidget *parent);
    ~CJumpDlg() override;

    // Read back when the dialog closed.
    JumpTarget jumpTarget() const { return target_; }
    std::uint32_t number() const { return number_; }

    void done(int result) override;

private:
    std::unique_ptr<Ui::CJumpDlg> ui_;
    JumpTarget target_ = JumpTarget::Number;
    std::uint32_t number_ = 0;
};

}  // namespace velmora
