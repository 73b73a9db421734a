// The initialization dialog: the card (and for the logic card its waveform, chosen through the
// file chooser), card mode, trace memory size, trace mode and, for direct port access, the
// I/O address. "Setup" accepts; Esc and the close box cancel. The controls are read back
// whichever way the dialog closes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "configsettings.h"
#include "filechooser.h"
#include "initdialogvalues.h"

namespace Ui {
class CInitDlg;
}

namespace velmora {

class CInitDlg : public QDialog {
    Q_OBJECT

public:
    // Without `selection` the card rows are not shown.
    CInitDlg(const ConfigSettings &settings, bool ioAddressRowVisible, QWidget *parent,
             CardSelection *selection = nullptr, FileChooser *files = nullptr);
    ~CInitDlg() override;

    // The values read back when the dialog closed.
    const ConfigSettings &settings() const { return settings_; }

    void done(int result) override;

private:
    // The controls below the I/O address row and how far they move up when it is hidden,
    // from the form as drawn.
    void measureIoAddressRow();
    void showIoAddressRow(bool shown);
    void closeCardRowsGap();
    void cardChosen();
    void chooseWaveform();

    std::unique_ptr<Ui::CInitDlg> ui_;
    ConfigSettings settings_;
    CardSelection *selection_;
    FileChooser *files_;
    std::string startCard_;
    bool startIoAddressRow_;
    bool ioAddressRowShown_ = true;
    std::vector<QWidget *> belowIoAddressRow_;
    int ioAddressRowShift_ = 0;
};

// Runs the dialog modally; on OK `settings` (and `selection`, when given) hold the values read
// back.
bool RunInitDialog(QWidget *parent, ConfigSettings &settings, bool ioAddressRowVisible,
                   CardSelection *selection = nullptr, FileChooser *files = nullptr);

}  // namespace velmora
