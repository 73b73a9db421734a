// The Trigger Conditions editor: one tab per trigger condition 0..9 and "Close". Whichever
// way it closes ("Close", Esc, the close box), every page stores its controls into the
// trigger table; what reaches the card is the caller's decision (EditorClosed).
#pragma once

#include <array>
#include <memory>

#include <QDialog>

#include "conditiontables.h"

namespace Ui {
class CTriggerCondDlg;
}

namespace velmora {

class CTriggerPage;

class CTriggerCondDlg : public QDialog {
    Q_OBJECT

public:
    CTriggerCondDlg(TriggerTable &table, QWidget *parent);
    ~CTriggerCondDlg() override;

    CTriggerPage *page(int index) const { return pages_[std::size_t(index)]; }
    void done(int result) override;

private:
    void storePages();

    std::unique_ptr<Ui::CTriggerCondDlg> ui_;
    std::array<CTriggerPage *, BQ_TRIGGER_CONDITIONS> pages_{};
    bool stored_ = false;
};

}  // namespace velmora
