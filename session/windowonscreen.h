// Where a window may be put so that the user can reach it. A window placed beside another
// (the output windows below the macro window) lands partly off the screen when the other
// window stands near an edge; it is then partly out of reach. The place is moved only as far as needed to bring the window's frame
// into the screen's available area; a place that fits is kept as it is.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace velmora {

// The top-left corner nearest to `topLeft` at which a frame of `frameSize` lies inside `area`;
// a frame larger than the area keeps its top-left corner at the area's.
QPoint FitIntoArea(QPoint topLeft, QSize frameSize, const QRect &area);

// `topLeft` for window->move(), fitted into the available area of the screen under it (the
// window's own screen when none is). A window not shown yet is taken to get a frame like
// its owner's.
QPoint KeepOnScreen(const QWidget *window, QPoint topLeft);

}  // namespace velmora
