#include "cnoiseeventpage.h"

#include "ui_cnoiseeventpage.h"

namespace velmora {

namespace {
constexpr int kFirstChoiceId = 1097;
constexpr int kRows = kNoiseEventRows;
}  // namespace

CNoiseEventPage::CNoiseEventPage(EventActionTable &table, QWidget *parent)
    : QWidget(parent), ui_(std::make_unique<Ui::CNoiseEventPage>()), logic_(table)
{
    ui_->setupUi(this);
    rows_ = std::make_unique<EventChoiceRows>(
        this, kFirstChoiceId, kRows, [this](int row, int choice) { return logic_.clickChoice(row, choice); });
    ui_->sequentialRadio->setChecked(true);
    // The noise event is always part of the action; a lone radio button would toggle.
    connect(ui_->noiseChoice, &QAbstractButton::clicked, ui_->noiseChoice,
            [button = ui_->noiseChoice] { button->setChecked(true); });
}

CNoiseEventPage::~CNoiseEventPage() = default;

void CNoiseEventPage::LoadAction(int index)
{
    const NoiseEventPageControls c = logic_.loadAction(index);
    ui_->enableCheck->setChecked(c.enable);
    ui_->sequentialRadio->setChecked(true);
    for (int r = 0; r < kRows; ++r)
        rows_->setChoice(r, c.rows[std::size_t(r)]);
    ui_->noiseChoice->setChecked(true);
}

void CNoiseEventPage::StoreAction()
{
    NoiseEventPageControls c;
    c.enable = ui_->enableCheck->isChecked();
    for (int r = 0; r < kRows; ++r)
        c.rows[std::size_t(r)] = rows_->choice(r);
    logic_.storeAction(c);
}

}  // namespace velmora
