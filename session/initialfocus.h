// The control that has the keyboard when a window opens: the first of its form's tab order,
// so that what the user types first goes there. A text box opens with its text selected, so
// typing replaces it, as in a dialog that opens with the default focus.
#pragma once

class QWidget;

namespace velmora {

void GiveInitialFocus(QWidget *control);

}  // namespace velmora
