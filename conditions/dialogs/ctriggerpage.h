// One trigger condition on its tab of the Trigger Conditions editor. It fills its controls
// from its entry of the trigger table and, when the editor closes, reads them back into it.
#pragma once

#include <memory>

#include <QWidget>

#include "triggerpagelogic.h"

namespace Ui {
class CTriggerPage;
}

namespace velmora {

class CTriggerPage : public QWidget {
    Q_OBJECT

public:
    CTriggerPage(TriggerTable &table, QWidget *parent);
    ~CTriggerPage() override;

    // The control that has the keyboard when the editor opens on this page.
    QWidget *firstInput() const;

    int index() const { return logic_.index(); }
    void LoadCondition(int index);
    void StoreCondition();

private:
    std::unique_ptr<Ui::CTriggerPage> ui_;
    TriggerPageLogic logic_;
};

}  // namespace velmora
