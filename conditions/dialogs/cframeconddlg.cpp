#include "cframeconddlg.h"

// Standard library
#include <algorithm>

// Qt
#include <QKeyEvent>
#include <QShowEvent>

#include "cframepage.h"
#include "debugoutput.h"
#include "initialfocus.h"
#include "qttext.h"
#include "tabbededitor.h"
#include "ui_cframeconddlg.h"

namespace velmora {

CFrameCondDlg::CFrameCondDlg(SendFrameTable &table, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CFrameCondDlg>())
{
    ui_->setupUi(this);
    connect(ui_->closeButton, &QPushButton::clicked, this, &QDialog::accept);
    int growth = 0;
    for (int i = 0; i < BQ_SEND_FRAMES; ++i) {
        auto *page = new CFramePage(table, ui_->tabs);
        page->LoadCondition(i);
        growth = std::max(growth, FitEditorPage(page));
        ui_->tabs->addTab(page, ToQt(FrameTabLabel(i)));
        pages_[std::size_t(i)] = page;
    }
    ui_->tabs->setCurrentIndex(0);
    GiveInitialFocus(pages_[0]->firstInput());
    FitTabbedEditor(this, ui_->tabs, ui_->closeButton, growth);
}

CFrameCondDlg::~CFrameCondDlg()
{
    storePages();
}

void CFrameCondDlg::done(int result)
{
    storePages();
    QDialog::done(result);
}

void CFrameCondDlg::storePages()
{
    if (stored_)
        return;
    stored_ = true;
    for (CFramePage *page : pages_)
        page->StoreCondition();
}

void CFrameCondDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    DebugLine("SFRM:SW_SHOW\n");
}

void CFrameCondDlg::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    DebugLine("SFRM:SW_HIDE\n");
}

void CFrameCondDlg::keyPressEvent(QKeyEvent *event)
{
    DebugLine("SFRM:OnKeyDown()!!\n");
    QDialog::keyPressEvent(event);
}

}  // namespace velmora
