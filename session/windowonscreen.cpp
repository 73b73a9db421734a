#include "windowonscreen.h"

// Qt
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QWidget>

#include <algorithm>

namespace velmora {

QPoint FitIntoArea(QPoint topLeft, QSize frameSize, const QRect &area)
{
    // The right and bottom limits first, so that a frame wider or taller than the area ends
    // at the area's left or top edge, where its caption and first controls are.
    const int rightmost = area.left() + area.width() - frameSize.width();
    const int lowest = area.top() + area.height() - frameSize.height();
    return {std::max(area.left(), std::min(topLeft.x(), rightmost)),
            std::max(area.top(), std::min(topLeft.y(), lowest))};
}

QPoint PlaceNextTo(const QRect &anchor, QSize frameSize, const QRect &area, FirstSide first)
{
    const QPoint below(anchor.left(), anchor.bottom() + 1);
    const QPoint right(anchor.right() + 1, anchor.top());
    const QPoint above(anchor.left(), anchor.top() - frameSize.height());
    const QPoint left(anchor.left() - frameSize.width(), anchor.top());
    const QPoint order[] = {first == FirstSide::Below ? below : right,
                            first == FirstSide::Below ? right : below, above, left};
    if (area.isNull())
        return order[0];
    // Each side moved onto the screen; the first that covers the anchor least.
    QPoint best;
    long long bestCover = -1;
    for (const QPoint &side : order) {
        const QPoint place = FitIntoArea(side, frameSize, area);
        const QRect cover = QRect(place, frameSize).intersected(anchor);
        const long long covered = cover.isEmpty() ? 0 : 1LL * cover.width() * cover.height();
        if (bestCover < 0 || covered < bestCover) {
            best = place;
            bestCover = covered;
        }
    }
    return best;
}

namespace {

QSize FrameSizeOf(const QWidget *window)
{
    if (window->windowHandle())
        return window->frameGeometry().size();
    // Not shown yet, the window has no frame; the window system gives it one like its owner's.
    const QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (owner && owner->windowHandle())
        return window->size() + (owner->frameGeometry().size() - owner->size());
    return window->size();
}

}  // namespace

QPoint KeepOnScreen(const QWidget *window, QPoint topLeft)
{
    QScreen *screen = QGuiApplication::screenAt(topLeft);
    if (!screen)
        screen = window->screen();
    if (!screen)
        return topLeft;
    return FitIntoArea(topLeft, FrameSizeOf(window), screen->availableGeometry());
}

}  // namespace velmora
