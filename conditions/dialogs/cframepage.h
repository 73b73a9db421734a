// One frame to send on its tab of the Frame Conditions editor. It fills its controls from
// its entry of the send-frame table and, when the editor closes, reads them back into it.
#pragma once

#include <memory>

#include <QWidget>

#include "framepagelogic.h"

namespace Ui {
class CFramePage;
}

namespace velmora {

class CFramePage : public QWidget {
    Q_OBJECT

public:
    CFramePage(SendFrameTable &table, QWidget *parent);
    ~CFramePage() override;

    // The control that has the keyboard when the editor opens on this page.
    QWidget *firstInput() const;

    int index() const { return logic_.index(); }
    // Cuts a stored interval or count beyond its limit in the table entry itself.
    void LoadCondition(int index);
    void StoreCondition();

private:
    std::unique_ptr<Ui::CFramePage> ui_;
    FramePageLogic logic_;
};

}  // namespace velmora
