#include "ctriggerconddlg.h"

// Standard library
#include <algorithm>

#include "ctriggerpage.h"
#include "initialfocus.h"
#include "qttext.h"
#include "tabbededitor.h"
#include "ui_ctriggerconddlg.h"

namespace velmora {

CTriggerCondDlg::CTriggerCondDlg(TriggerTable &table, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CTriggerCondDlg>())
{
    ui_->setupUi(this);
    connect(ui_->closeButton, &QPushButton::clicked, this, &QDialog::accept);
    int growth = 0;
    for (int i = 0; i < BQ_TRIGGER_CONDITIONS; ++i) {
        auto *page = new CTriggerPage(table, ui_->tabs);
        page->LoadCondition(i);
        growth = std::max(growth, FitEditorPage(page));
        ui_->tabs->addTab(page, ToQt(TriggerTabLabel(i)));
        pages_[std::size_t(i)] = page;
    }
    ui_->tabs->setCurrentIndex(0);
    GiveInitialFocus(pages_[0]->firstInput());
    FitTabbedEditor(this, ui_->tabs, ui_->closeButton, growth);
}

CTriggerCondDlg::~CTriggerCondDlg()
{
    // Closed by its owner going away: the edits still reach the table.
    storePages();
}

void CTriggerCondDlg::done(int result)
{
    storePages();
    QDialog::done(result);
}

void CTriggerCondDlg::storePages()
{
    if (stored_)
        return;
    stored_ = true;
    for (CTriggerPage *page : pages_)
        page->StoreCondition();
}

}  // namespace velmora
