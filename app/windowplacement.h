// Where the program itself puts a window: the trace window by the main window, the macro
// window beside the trace window.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace velmora {

// ShowMacroWindow's place for the macro window's frame (of `macroFrame` size): beside the
// trace window, to its right, or where there is no room for it there below it (PlaceNextTo),
// so that neither covers the other; whole on `screenArea`. A null area puts it to the right.
QPoint MacroWindowPosition(const QRect &traceFrame, const QSize &macroFrame,
                           const QRect &screenArea);

// Where the trace window goes when it is first shown with no place of its own: below the
// main window's frame `mainFrame`, or beside it where there is no room below, on
// `screenArea`.
QPoint TraceWindowFirstPosition(const QRect &mainFrame, const QSize &traceFrame,
                                const QRect &screenArea);

}  // namespace velmora
