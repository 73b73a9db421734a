#include "dialogfont.h"

// Qt
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QWidget>

#include "formcaptions.h"

namespace velmora {

void ApplyDialogFont(QWidget *dialog)
{
    static const QString family = QStringLiteral("ＭＳ Ｐゴシック");
    if (QFontDatabase::hasFamily(family))
        dialog->setFont(QFont(family, 9));
    else
        dialog->setFont(QApplication::font());
    // A form of fixed positions: its captions are fitted to the font it got.
    if (dialog->layout())
        return;
    const int needed = FitCaptionsToFont(dialog);
    if (needed <= dialog->width())
        return;
    if (dialog->minimumSize() == dialog->maximumSize())
        dialog->setFixedSize(needed, dialog->height());  // a dialog of fixed size stays so
    else
        dialog->resize(needed, dialog->height());
}

}  // namespace velmora
