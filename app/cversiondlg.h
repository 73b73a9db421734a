// The version dialog: the versions the library reports for the card, the library and the
// driver, and a line when the bus is simulated.
#pragma once

#include <memory>

#include <QDialog>

#include "versiontexts.h"

namespace Ui {
class CVersionDlg;
}

namespace velmora {

class CVersionDlg : public QDialog {
    Q_OBJECT

public:
    CVersionDlg(const CardVersions &versions, bool simulatedBus, QWidget *parent);
    ~CVersionDlg() override;

private:
    std::unique_ptr<Ui::CVersionDlg> ui_;
};

}  // namespace velmora
