#include "windowplacementkeeper.h"

// Qt
#include <QEvent>
#include <QWidget>

namespace velmora {

WindowPlacementKeeper::WindowPlacementKeeper(QWidget *window) : QObject(window), window_(window)
{
    window_->installEventFilter(this);
}

bool WindowPlacementKeeper::eventFilter(QObject *watched, QEvent *event)
{
    // A hide the window system reports (minimising) keeps the window's place by itself.
    if (watched == window_ && event->type() == QEvent::Hide && !event->spontaneous()) {
        // pos() includes the frame, as move() takes it.
        position_ = window_->pos();
        size_ = window_->size();
        kept_ = true;
        window_->move(position_);
        window_->resize(size_);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace velmora
