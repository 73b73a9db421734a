#include "placeholdermacrowindow.h"

#include "dialogfont.h"

namespace velmora {

PlaceholderMacroWindow::PlaceholderMacroWindow(QWidget *parent) : QDialog(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Macro"));
    ApplyDialogFont(this);
    resize(420, 300);
}

}  // namespace velmora
