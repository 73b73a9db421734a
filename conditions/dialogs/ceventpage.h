// One event action (Monitor Start, Monitor Stop, Qualify or Highlight) on its tab of the
// Event Action editor: "Enable", the condition and five event rows of "0" ... "9", "E".
#pragma once

#include <memory>

#include <QWidget>

#include "eventpagelogic.h"
#include "eventchoicerows.h"

namespace Ui {
class CEventPage;
}

namespace velmora {

class CEventPage : public QWidget {
    Q_OBJECT

public:
    CEventPage(EventActionTable &table, QWidget *parent);
    ~CEventPage() override;

    // The control that has the keyboard when the editor opens on this page.
    QWidget *firstInput() const;

    int index() const { return logic_.index(); }
    void LoadAction(int index);
    void StoreAction();

private:
    std::unique_ptr<Ui::CEventPage> ui_;
    EventPageLogic logic_;
    std::unique_ptr<EventChoiceRows> rows_;
};

}  // namespace velmora
