// The trace window's resizing rule: it can grow but not shrink below its first size. Growing
// moves the bottom controls down and widens the list, the header line and the status bar;
// shrinking snaps the window back to its first size with every control at its first place.
#pragma once

#include <array>

namespace velmora {

struct LayoutRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const LayoutRect &) const = default;
};

class TraceWindowLayout {
public:
    // The controls that move or grow, in this order.
    enum Control {
        MonitorStart, MonitorStop, Macro, FrameStart, FrameStop, Close, AutoScroll,
        TraceList, HeaderLine, NameColumn, StatusBar, ControlCount
    };
    using Rects = std::array<LayoutRect, ControlCount>;

    struct Result {
        bool snapBack = false;         // resize the window back to the first size
        int windowWidth = 0, windowHeight = 0;
        Rects rects;
    };

    bool recorded() const { return recorded_; }
    // The first size notification: the window and client size and each control's place.
    void recordFirst(int windowWidth, int windowHeight, int clientWidth, int clientHeight,
                     const Rects &defaults);
    Result resized(int windowWidth, int windowHeight, int clientWidth, int clientHeight) const;

private:
    bool recorded_ = false;
    int windowWidth_ = 0, windowHeight_ = 0, clientWidth_ = 0, clientHeight_ = 0;
    Rects defaults_;
};

}  // namespace velmora
