// The "Event N" dialog: the fields of the noise frame, eight data bytes and the error point,
// "OK" and "Cancel". It reads its controls back into the settings whichever way it closed;
// only the caller's OK step keeps them.
#pragma once

#include <array>
#include <memory>

#include <QDialog>

#include "conditiontables.h"

class QLineEdit;

namespace Ui {
class CNoiseDlg;
}

namespace velmora {

class CNoiseDlg : public QDialog {
    Q_OBJECT

public:
    CNoiseDlg(NoiseSettings &settings, QWidget *parent);
    ~CNoiseDlg() override;

    void done(int result) override;

private:
    std::unique_ptr<Ui::CNoiseDlg> ui_;
    NoiseSettings &settings_;
    std::array<QLineEdit *, 8> data_{};
};

}  // namespace velmora
