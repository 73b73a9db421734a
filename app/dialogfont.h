// Every dialog asks for "ＭＳ Ｐゴシック" at 9 points and falls back to the system font.
#pragma once

class QWidget;

namespace velmora {

void ApplyDialogFont(QWidget *dialog);

}  // namespace velmora
