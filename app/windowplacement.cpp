#include "windowplacement.h"

// Standard library
#include <algorithm>

namespace velmora {

QPoint MacroWindowPosition(const QRect &traceFrame, const QSize &macroFrame,
                           const QRect &screenArea)
{
    QPoint place(traceFrame.right() + 1 - 200, traceFrame.top() + 20);
    if (screenArea.isNull())
        return place;
    // Right and bottom first, so a window larger than the screen keeps its top-left corner on it.
    place.setX(std::min(place.x(), screenArea.right() + 1 - macroFrame.width()));
    place.setY(std::min(place.y(), screenArea.bottom() + 1 - macroFrame.height()));
    place.setX(std::max(place.x(), screenArea.left()));
    place.setY(std::max(place.y(), screenArea.top()));
    return place;
}

}  // namespace velmora
