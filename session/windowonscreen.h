// Where a window may be put so that the user can reach it. A window placed beside another (the
// output windows below the macro window) would land partly off the screen when the other
// stands near an edge; it is moved only as far as needed to bring its frame into the screen's
// available area, and a place that fits is kept as it is.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace velmora {

// The top-left corner nearest to `topLeft` at which a frame of `frameSize` lies inside `area`;
// a frame larger than the area keeps its top-left corner at the area's.
QPoint FitIntoArea(QPoint topLeft, QSize frameSize, const QRect &area);

// Which side of a window another one goes to first.
enum class FirstSide { Below, Right };

// Where a window of `frameSize` goes next to the window whose frame is `anchor`, so that
// neither covers the other: below it (its left edges in line) or to its right (its top edges
// in line), `first` tried first, then the other two sides (above, left), each moved into
// `area` as far as needed. The first that covers the other window least wins, so one that
// fits whole beside it wins at once. A null area takes the first side as it is.
QPoint PlaceNextTo(const QRect &anchor, QSize frameSize, const QRect &area, FirstSide first);

// `topLeft` for window->move(), fitted into the available area of the screen under it (the
// window's own screen when none is). A window not shown yet is taken to get a frame like
// its owner's.
QPoint KeepOnScreen(const QWidget *window, QPoint topLeft);

// Moves `window` to `topLeft` fitted as KeepOnScreen says. A window never shown has no frame
// yet, and the one the window system then gives it may be larger than its owner's, which
// stood in for it (a window manager puts a resize handle on a window that can be resized);
// such a window is fitted once more, with its own frame, when the window system has framed it.
void MoveOnScreen(QWidget *window, QPoint topLeft);

}  // namespace velmora
