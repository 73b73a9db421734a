#include "ceventactiondlg.h"

// Standard library
#include <algorithm>

#include "ceventpage.h"
#include "cnoiseeventpage.h"
#include "initialfocus.h"
#include "qttext.h"
#include "tabbededitor.h"
#include "ui_ceventactiondlg.h"

namespace velmora {

CEventActionDlg::CEventActionDlg(EventActionTable &table, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CEventActionDlg>())
{
    ui_->setupUi(this);
    connect(ui_->closeButton, &QPushButton::clicked, this, &QDialog::accept);
    int growth = 0;
    // Tabs 0..4 are the actions 0..4; the noise action (3) has a page of its own.
    int eventPage = 0;
    for (int i = 0; i < BQ_EVENT_ACTIONS; ++i) {
        QWidget *page = nullptr;
        if (i == BQ_ACTION_NOISE) {
            noisePage_ = new CNoiseEventPage(table, ui_->tabs);
            noisePage_->LoadAction(i);
            page = noisePage_;
        } else {
            auto *events = new CEventPage(table, ui_->tabs);
            events->LoadAction(i);
            pages_[eventPage++] = events;
            page = events;
        }
        growth = std::max(growth, FitEditorPage(page));
        ui_->tabs->addTab(page, QString::fromLatin1(kEventActionTabLabels[std::size_t(i)]));
    }
    ui_->tabs->setCurrentIndex(0);
    GiveInitialFocus(pages_[0]->firstInput());
    FitTabbedEditor(this, ui_->tabs, ui_->closeButton, growth);
}

CEventActionDlg::~CEventActionDlg()
{
    storePages();
}

QWidget *CEventActionDlg::page(int tab) const
{
    return ui_->tabs->widget(tab);
}

void CEventActionDlg::done(int result)
{
    storePages();
    QDialog::done(result);
}

void CEventActionDlg::storePages()
{
    if (stored_)
        return;
    stored_ = true;
    for (CEventPage *page : pages_)
        page->StoreAction();
    noisePage_->StoreAction();
}

}  // namespace velmora
