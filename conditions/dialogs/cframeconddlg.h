// The Frame Conditions editor: one tab per frame to send, "A" to "Z", and "Close". Whichever
// way it closes, every page stores its controls into the send-frame table.
#pragma once

#include <array>
#include <memory>

#include <QDialog>

#include "conditiontables.h"

namespace Ui {
class CFrameCondDlg;
}

namespace velmora {

class CFramePage;

class CFrameCondDlg : public QDialog {
    Q_OBJECT

public:
    CFrameCondDlg(SendFrameTable &table, QWidget *parent);
    ~CFrameCondDlg() override;

    CFramePage *page(int index) const { return pages_[std::size_t(index)]; }
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void storePages();

    std::unique_ptr<Ui::CFrameCondDlg> ui_;
    std::array<CFramePage *, BQ_SEND_FRAMES> pages_{};
    bool stored_ = false;
};

}  // namespace velmora
