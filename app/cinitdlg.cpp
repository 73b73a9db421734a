#include "cinitdlg.h"

// Standard library
#include <algorithm>
#include <vector>

// Qt
#include <QScreen>

#include "dialogfont.h"
#include "initialfocus.h"
#include "ui_cinitdlg.h"

namespace velmora {

CInitDlg::CInitDlg(const ConfigSettings &settings, bool ioAddressRowVisible, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CInitDlg>()), settings_(settings)
{
    ui_->setupUi(this);
    ApplyDialogFont(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui_->setupButton, &QPushButton::clicked, this, &QDialog::accept);

    const InitDialogControls c = ControlsForSettings(settings);
    ui_->overWrite->setChecked(c.overWrite);
    ui_->memoryFull->setChecked(!c.overWrite);
    QRadioButton *modes[3] = {ui_->mode0, ui_->mode1, ui_->mode2};
    modes[c.modeButton]->setChecked(true);
    ui_->sizeEdit->setText(QString::fromStdString(c.sizeText));
    ui_->ioEdit->setText(QString::fromStdString(c.ioText));
    ui_->ioLabel->setVisible(ioAddressRowVisible);
    ui_->ioEdit->setVisible(ioAddressRowVisible);
    ui_->hLabel->setVisible(ioAddressRowVisible);
    if (!ioAddressRowVisible)
        closeIoAddressRowGap();
    GiveInitialFocus(ui_->sizeEdit);
}

void CInitDlg::closeIoAddressRowGap()
{
    // What lies below the hidden row moves up into its place, and the dialog loses its height.
    const QWidget *row[] = {ui_->ioLabel, ui_->ioEdit, ui_->hLabel};
    int rowTop = height(), rowBottom = 0;
    for (const QWidget *w : row) {
        rowTop = std::min(rowTop, w->y());
        rowBottom = std::max(rowBottom, w->geometry().bottom());
    }
    std::vector<QWidget *> below;
    int belowTop = height();
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (w->y() > rowBottom) {
            below.push_back(w);
            belowTop = std::min(belowTop, w->y());
        }
    }
    if (below.empty())
        return;
    const int shift = belowTop - rowTop;
    for (QWidget *w : below)
        w->move(w->x(), w->y() - shift);
    setFixedHeight(height() - shift);
}

CInitDlg::~CInitDlg() = default;

void CInitDlg::done(int result)
{
    InitDialogControls c;
    c.overWrite = !ui_->memoryFull->isChecked();
    c.modeButton = ui_->mode2->isChecked() ? 2 : ui_->mode1->isChecked() ? 1 : 0;
    c.sizeText = ui_->sizeEdit->text().toStdString();
    c.ioText = ui_->ioEdit->text().toStdString();
    settings_ = SettingsFromControls(c);
    QDialog::done(result);
}

bool RunInitDialog(QWidget *parent, ConfigSettings &settings, bool ioAddressRowVisible)
{
    CInitDlg dialog(settings, ioAddressRowVisible, parent);
    // The main window is not shown yet: Qt would centre the dialog on the hidden window's
    // default place near the screen's corner; it opens in the middle of the screen instead.
    if (parent && !parent->isVisible()) {
        if (QScreen *screen = parent->screen()) {
            QRect frame(QPoint(0, 0), dialog.size());
            frame.moveCenter(screen->availableGeometry().center());
            dialog.move(frame.topLeft());
        }
    }
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (accepted)
        settings = dialog.settings();
    return accepted;
}

}  // namespace velmora
