// The initialization dialog: card mode, trace memory size, trace mode and, for direct port
// access, the I/O address. "Setup" accepts; Esc and the close box cancel. The controls are
// read back whichever way the dialog closes.
#pragma once

#include <memory>

#include <QDialog>

#include "configsettings.h"
#include "initdialogvalues.h"

namespace Ui {
class CInitDlg;
}

namespace velmora {

class CInitDlg : public QDialog {
    Q_OBJECT

public:
    CInitDlg(const ConfigSettings &settings, bool ioAddressRowVisible, QWidget *parent);
    ~CInitDlg() override;

    // The values read back when the dialog closed.
    const ConfigSettings &settings() const { return settings_; }

    void done(int result) override;

private:
    void closeIoAddressRowGap();

    std::unique_ptr<Ui::CInitDlg> ui_;
    ConfigSettings settings_;
};

// Runs the dialog modally; on OK `settings` holds the values read back.
bool RunInitDialog(QWidget *parent, ConfigSettings &settings, bool ioAddressRowVisible);

}  // namespace velmora
