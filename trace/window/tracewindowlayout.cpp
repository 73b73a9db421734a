#include "tracewindowlayout.h"

namespace velmora {

void TraceWindowLayout::recordFirst(int windowWidth, int windowHeight, int clientWidth,
                                    int clientHeight, const Rects &defaults)
{
    recorded_ = true;
    windowWidth_ = windowWidth;
    windowHeight_ = windowHeight;
    clientWidth_ = clientWidth;
    clientHeight_ = clientHeight;
    defaults_ = defaults;
}

TraceWindowLayout::Result TraceWindowLayout::resized(int windowWidth, int windowHeight,
                                                     int clientWidth, int clientHeight) const
{
    Result r;
    r.rects = defaults_;
    r.windowWidth = windowWidth_;
    r.windowHeight = windowHeight_;
    if (clientWidth < clientWidth_ || clientHeight < clientHeight_) {
        r.snapBack = true;
        return r;
    }
    r.windowWidth = windowWidth;
    r.windowHeight = windowHeight;
    const int dx = windowWidth - windowWidth_;
    const int dy = windowHeight - windowHeight_;
    for (int c : {MonitorStart, MonitorStop, Macro, FrameStart, FrameStop, AutoScroll, Close,
                  NameColumn, StatusBar})
        r.rects[c].y += dy;
    r.rects[TraceList].width += dx;
    r.rects[TraceList].height += dy;
    r.rects[HeaderLine].width += dx;
    r.rects[StatusBar].width += dx;
    return r;
}

}  // namespace velmora
