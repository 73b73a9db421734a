#include "ceventpage.h"

#include "ui_ceventpage.h"

namespace velmora {

namespace {
constexpr int kFirstChoiceId = 1038;
constexpr int kRows = BQ_EVENT_SLOTS;
}  // namespace

CEventPage::CEventPage(EventActionTable &table, QWidget *parent)
    : QWidget(parent), ui_(std::make_unique<Ui::CEventPage>()), logic_(table)
{
    ui_->setupUi(this);
    rows_ = std::make_unique<EventChoiceRows>(
        this, kFirstChoiceId, kRows, [this](int row, int choice) { return logic_.clickChoice(row, choice); });
}

CEventPage::~CEventPage() = default;

QWidget *CEventPage::firstInput() const
{
    return ui_->enableCheck;
}

void CEventPage::LoadAction(int index)
{
    const EventPageControls c = logic_.loadAction(index);
    ui_->enableCheck->setChecked(c.enable);
    QRadioButton *condition = c.condition == ConditionChoice::And  ? ui_->andRadio
                            : c.condition == ConditionChoice::Or   ? ui_->orRadio
                                                                   : ui_->sequentialRadio;
    condition->setChecked(true);
    ui_->andRadio->setEnabled(c.andEnabled);
    ui_->sequentialRadio->setEnabled(c.sequentialEnabled);
    for (int r = 0; r < kRows; ++r)
        rows_->setChoice(r, c.rows[std::size_t(r)]);
}

void CEventPage::StoreAction()
{
    EventPageControls c;
    c.enable = ui_->enableCheck->isChecked();
    c.condition = ui_->andRadio->isChecked()  ? ConditionChoice::And
                : ui_->orRadio->isChecked()   ? ConditionChoice::Or
                                              : ConditionChoice::Sequential;
    for (int r = 0; r < kRows; ++r)
        c.rows[std::size_t(r)] = rows_->choice(r);
    logic_.storeAction(c);
}

}  // namespace velmora
