#include "initialfocus.h"

// Qt
#include <QLineEdit>
#include <QWidget>

namespace velmora {

void GiveInitialFocus(QWidget *control)
{
    // On a window not shown yet this names the control that gets the focus when it is.
    control->setFocus(Qt::TabFocusReason);
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->selectAll();
}

}  // namespace velmora
