// The Event Action editor: the tabs "Monitor Start", "Monitor Stop", "Qualify", "Noise" and
// "Highlight" (four event pages and the noise page) and "Close". Whichever way it closes,
// every page stores its controls into the event action table.
#pragma once

#include <memory>

#include <QDialog>

#include "conditiontables.h"

namespace Ui {
class CEventActionDlg;
}

namespace velmora {

class CEventPage;
class CNoiseEventPage;

class CEventActionDlg : public QDialog {
    Q_OBJECT

public:
    CEventActionDlg(EventActionTable &table, QWidget *parent);
    ~CEventActionDlg() override;

    // The page of tab `tab` (0..4).
    QWidget *page(int tab) const;
    void done(int result) override;

private:
    void storePages();

    std::unique_ptr<Ui::CEventActionDlg> ui_;
    CEventPage *pages_[4] = {};  // actions 0, 1, 2 and 4
    CNoiseEventPage *noisePage_ = nullptr;
    bool stored_ = false;
};

}  // namespace velmora
