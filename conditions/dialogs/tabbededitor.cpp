#include "tabbededitor.h"

// Qt
#include <QDialog>
#include <QPushButton>
#include <QTabWidget>

#include "dialogfont.h"

namespace velmora {

int FitEditorPage(QWidget *page)
{
    const int designWidth = page->width();
    ApplyDialogFont(page);
    return page->width() - designWidth;
}

void FitTabbedEditor(QDialog *dialog, QTabWidget *tabs, QPushButton *closeButton, int pageGrowth)
{
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ApplyDialogFont(dialog);
    if (pageGrowth <= 0)
        return;
    tabs->resize(tabs->width() + pageGrowth, tabs->height());
    closeButton->move(closeButton->x() + pageGrowth, closeButton->y());
    dialog->setFixedSize(dialog->width() + pageGrowth, dialog->height());
}

}  // namespace velmora
