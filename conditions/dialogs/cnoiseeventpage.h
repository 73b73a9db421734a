// The noise action on its tab of the Event Action editor: "Enable", the condition fixed to
// "Sequential", four event rows and the noise event "N".
#pragma once

#include <memory>

#include <QWidget>

#include "eventpagelogic.h"
#include "eventchoicerows.h"

namespace Ui {
class CNoiseEventPage;
}

namespace velmora {

class CNoiseEventPage : public QWidget {
    Q_OBJECT

public:
    CNoiseEventPage(EventActionTable &table, QWidget *parent);
    ~CNoiseEventPage() override;

    int index() const { return logic_.index(); }
    void LoadAction(int index);
    void StoreAction();

private:
    std::unique_ptr<Ui::CNoiseEventPage> ui_;
    NoiseEventPageLogic logic_;
    std::unique_ptr<EventChoiceRows> rows_;
};

}  // namespace velmora
