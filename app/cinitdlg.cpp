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

CInitDlg::CInitDlg(const ConfigSettings &settings, bool ioAddressRowVisible, QWidget *parent,
                   CardSelection *selection, FileChooser *files)
    : QDialog(parent),
      ui_(std::make_unique<Ui::CInitDlg>()),
      settings_(settings),
      selection_(selection),
      files_(files),
      startCard_(selection ? selection->card : std::string()),
      startIoAddressRow_(ioAddressRowVisible)
{
    ui_->setupUi(this);
    if (selection_) {
        for (const CardSelectionEntry &entry : CardSelectionEntries())
            ui_->cardCombo->addItem(QString::fromUtf8(entry.caption));
        ui_->cardCombo->setCurrentIndex(int(CardSelectionIndex(selection_->card)));
        ui_->waveEdit->setText(QString::fromStdString(selection_->wave));
        connect(ui_->waveButton, &QPushButton::clicked, this, &CInitDlg::chooseWaveform);
    } else {
        closeCardRowsGap();
    }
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
    measureIoAddressRow();
    if (selection_) {
        // The rows follow the card as the user chooses it.
        connect(ui_->cardCombo, &QComboBox::currentIndexChanged, this, &CInitDlg::cardChosen);
        cardChosen();
    } else {
        showIoAddressRow(ioAddressRowVisible);
    }
    GiveInitialFocus(ui_->sizeEdit);
}

void CInitDlg::measureIoAddressRow()
{
    const QWidget *row[] = {ui_->ioLabel, ui_->ioEdit, ui_->hLabel};
    int rowTop = height(), rowBottom = 0;
    for (const QWidget *w : row) {
        rowTop = std::min(rowTop, w->y());
        rowBottom = std::max(rowBottom, w->geometry().bottom());
    }
    int belowTop = height();
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (w->y() > rowBottom) {
            belowIoAddressRow_.push_back(w);
            belowTop = std::min(belowTop, w->y());
        }
    }
    ioAddressRowShift_ = belowIoAddressRow_.empty() ? 0 : belowTop - rowTop;
}

void CInitDlg::showIoAddressRow(bool shown)
{
    if (shown == ioAddressRowShown_)
        return;
    ioAddressRowShown_ = shown;
    ui_->ioLabel->setVisible(shown);
    ui_->ioEdit->setVisible(shown);
    ui_->hLabel->setVisible(shown);
    // What lies below the hidden row moves up into its place, and the dialog loses its
    // height; shown again, the row gets its place back.
    const int shift = shown ? ioAddressRowShift_ : -ioAddressRowShift_;
    for (QWidget *w : belowIoAddressRow_)
        w->move(w->x(), w->y() + shift);
    setFixedHeight(height() + shift);
}

void CInitDlg::closeCardRowsGap()
{
    // The rows below move up into their place, and the dialog loses their height.
    QWidget *rows[] = {ui_->cardLabel, ui_->cardCombo, ui_->waveLabel, ui_->waveEdit,
                       ui_->waveButton};
    int top = height(), bottom = 0;
    for (QWidget *w : rows) {
        top = std::min(top, w->y());
        bottom = std::max(bottom, w->geometry().bottom());
        w->hide();
    }
    int belowTop = height();
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->y() > bottom)
            belowTop = std::min(belowTop, w->y());
    const int shift = belowTop - top;
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->y() > bottom)
            w->move(w->x(), w->y() - shift);
    setFixedHeight(height() - shift);
}

void CInitDlg::cardChosen()
{
    const std::size_t index = std::size_t(std::max(0, ui_->cardCombo->currentIndex()));
    const CardRows rows =
        RowsForCard(CardSelectionEntries()[index].card, startCard_, startIoAddressRow_);
    ui_->waveLabel->setEnabled(rows.waveRowEnabled);
    ui_->waveEdit->setEnabled(rows.waveRowEnabled);
    ui_->waveButton->setEnabled(rows.waveRowEnabled);
    showIoAddressRow(rows.ioAddressRowVisible);
}

void CInitDlg::chooseWaveform()
{
    if (!files_)
        return;
    FileRequest request;
    request.initialName = ui_->waveEdit->text().toStdString();
    request.types = {{"Logic analyser file(*.vcd;*.sr;*.csv;*.bin)", "*.vcd *.sr *.csv *.bin"},
                     {"All files(*.*)", "*"}};
    if (const std::optional<ChosenFile> chosen = files_->chooseFile(request))
        ui_->waveEdit->setText(QString::fromStdString(chosen->path));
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
    if (selection_) {
        const std::size_t index = std::size_t(std::max(0, ui_->cardCombo->currentIndex()));
        selection_->card = CardSelectionEntries()[index].card;
        selection_->wave = ui_->waveEdit->text().toStdString();
    }
    QDialog::done(result);
}

bool RunInitDialog(QWidget *parent, ConfigSettings &settings, bool ioAddressRowVisible,
                   CardSelection *selection, FileChooser *files)
{
    CardSelection chosen = selection ? *selection : CardSelection{};
    CInitDlg dialog(settings, ioAddressRowVisible, parent, selection ? &chosen : nullptr, files);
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
    if (accepted) {
        settings = dialog.settings();
        if (selection)
            *selection = chosen;
    }
    return accepted;
}

}  // namespace velmora
