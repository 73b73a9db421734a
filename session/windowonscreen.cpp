#include "windowonscreen.h"

// Qt
#include <QEvent>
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

QRect AvailableAreaAt(const QWidget *window, QPoint topLeft)
{
    QScreen *screen = QGuiApplication::screenAt(topLeft);
    if (!screen)
        screen = window->screen();
    return screen ? screen->availableGeometry() : QRect();
}

// Fits its window once more when the window system has framed it: at the show on a platform
// that frames a window as it creates it, else at the move or resize that the framing reports.
// A window that never gets a frame (a window manager without decorations) needs no second fit.
class FramedFit : public QObject {
public:
    static constexpr const char *kName = "FramedFit";

    explicit FramedFit(QWidget *window) : QObject(window), window_(window)
    {
        setObjectName(QLatin1String(kName));
        window_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != window_)
            return false;
        const QEvent::Type type = event->type();
        if (type == QEvent::Hide) {
            deleteLater();
            return false;
        }
        const bool reported =
            (type == QEvent::Move || type == QEvent::Resize) && event->spontaneous();
        if (type != QEvent::Show && !reported)
            return false;
        const QRect frame = window_->frameGeometry();
        if (frame.size() == window_->size())
            return false;
        const QRect area = AvailableAreaAt(window_, frame.topLeft());
        if (!area.isNull() && !area.contains(frame))
            window_->move(FitIntoArea(frame.topLeft(), frame.size(), area));
        deleteLater();
        return false;
    }

private:
    QWidget *window_;
};

}  // namespace

QPoint KeepOnScreen(const QWidget *window, QPoint topLeft)
{
    const QRect area = AvailableAreaAt(window, topLeft);
    if (area.isNull())
        return topLeft;
    return FitIntoArea(topLeft, FrameSizeOf(window), area);
}

void MoveOnScreen(QWidget *window, QPoint topLeft)
{
    window->move(KeepOnScreen(window, topLeft));
    const bool watched =
        window->findChild<QObject *>(QLatin1String(FramedFit::kName), Qt::FindDirectChildrenOnly);
    if (!window->windowHandle() && !watched)
        new FramedFit(window);
}

}  // namespace velmora
