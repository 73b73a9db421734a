// Where the program itself puts a window: the macro window beside the trace window.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace velmora {

// ShowMacroWindow's place for the macro window's frame (of `macroFrame` size): its top-left
// corner 200 pixels left of the trace window's right edge and 20 below its top, moved in as
// far as `screenArea` needs so the window is whole on the screen (a trace window near the
// right edge would put it partly out of reach). A null area leaves the rule as it is.
QPoint MacroWindowPosition(const QRect &traceFrame, const QSize &macroFrame,
                           const QRect &screenArea);

}  // namespace velmora
