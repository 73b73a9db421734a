// Every dialog asks for "ＭＳ Ｐゴシック" at 9 points and falls back to the system font. A
// dialog of fixed positions (no layout) then has its captions fitted to that font and grows
// wider where a row of its controls needs it.
#pragma once

class QWidget;

namespace velmora {

void ApplyDialogFont(QWidget *dialog);

}  // namespace velmora
