// The shape the three tabbed condition editors share: a dialog of fixed size with a tab
// control above its "Close" button, one page form per tab.
#pragma once

class QDialog;
class QPushButton;
class QTabWidget;
class QWidget;

namespace velmora {

// Sets the dialog font on a page before it goes into its tab and fits the page's captions
// to it; returns how much wider the page became.
int FitEditorPage(QWidget *page);

// Sets the dialog font on `dialog` and fits its captions; when a page grew by `pageGrowth`,
// the tab control and the dialog grow as much and `closeButton` moves with the right edge.
void FitTabbedEditor(QDialog *dialog, QTabWidget *tabs, QPushButton *closeButton, int pageGrowth);

}  // namespace velmora
