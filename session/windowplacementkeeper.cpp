#include "windowplacementkeeper.h"

// Standard library
#include <sstream>

// Qt
#include <QEvent>
#include <QWidget>

#include "windowonscreen.h"

namespace velmora {

WindowPlacementKeeper::WindowPlacementKeeper(QWidget *window) : QObject(window), window_(window)
{
    window_->installEventFilter(this);
}

std::string WindowPlacementKeeper::placementText() const
{
    QPoint position = position_;
    QSize size = size_;
    if (window_->isVisible()) {
        position = window_->pos();
        size = window_->size();
    } else if (!kept_) {
        return {};
    }
    return std::to_string(position.x()) + " " + std::to_string(position.y()) + " " +
           std::to_string(size.width()) + " " + std::to_string(size.height());
}

bool WindowPlacementKeeper::restore(const std::string &text)
{
    std::istringstream in(text);
    int x = 0, y = 0, width = 0, height = 0;
    std::string rest;
    if (!(in >> x >> y >> width >> height) || (in >> rest) || width <= 0 || height <= 0)
        return false;
    // A size below the window's least (a form grown since) is taken as the least.
    window_->resize(QSize(width, height).expandedTo(window_->minimumSize()));
    window_->move(KeepOnScreen(window_, QPoint(x, y)));
    position_ = window_->pos();
    size_ = window_->size();
    kept_ = true;
    return true;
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
