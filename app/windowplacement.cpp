#include "windowplacement.h"

#include "windowonscreen.h"

namespace velmora {

QPoint MacroWindowPosition(const QRect &traceFrame, const QSize &macroFrame,
                           const QRect &screenArea)
{
    return PlaceNextTo(traceFrame, macroFrame, screenArea, FirstSide::Right);
}

QPoint TraceWindowFirstPosition(const QRect &mainFrame, const QSize &traceFrame,
                                const QRect &screenArea)
{
    return PlaceNextTo(mainFrame, traceFrame, screenArea, FirstSide::Below);
}

}  // namespace velmora
