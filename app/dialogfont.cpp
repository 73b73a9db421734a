#include "dialogfont.h"

// Qt
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QWidget>

namespace velmora {

void ApplyDialogFont(QWidget *dialog)
{
    static const QString family = QStringLiteral("ＭＳ Ｐゴシック");
    if (QFontDatabase::hasFamily(family))
        dialog->setFont(QFont(family, 9));
    else
        dialog->setFont(QApplication::font());
}

}  // namespace velmora
