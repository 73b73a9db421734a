#include "cachedscrollbar.h"

// Qt
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace velmora {

CachedScrollBar::CachedScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
}

void CachedScrollBar::paintEvent(QPaintEvent *event)
{
    // Pressed or hovered parts look different, and only QScrollBar knows which they are.
    if (isSliderDown() || underMouse() || QApplication::mouseButtons() != Qt::NoButton) {
        picture_ = QImage();
        ++stylePaints_;
        QScrollBar::paintEvent(event);
        return;
    }
    // The option QScrollBar paints with while nothing of it is pressed or hovered.
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    const Look look{option.rect,
                    style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                            QStyle::SC_ScrollBarSlider, this),
                    static_cast<int>(option.state),
                    option.sliderValue == option.minimum,
                    option.sliderValue == option.maximum,
                    palette().cacheKey(),
                    devicePixelRatio()};
    if (picture_.isNull() || !(look == pictured_)) {
        paintPicture(option);
        pictured_ = look;
    }
    QPainter painter(this);
    const QRect area = event->rect();
    painter.drawImage(area.topLeft(), picture_,
                      QRectF(QPointF(area.topLeft()) * devicePixelRatio(),
                             QSizeF(area.size()) * devicePixelRatio()));
}

void CachedScrollBar::paintPicture(const QStyleOptionSlider &option)
{
    ++stylePaints_;
    const qreal ratio = devicePixelRatio();
    picture_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    picture_.setDevicePixelRatio(ratio);
    // Each tile is an image of its own: its edges bound every fill, whatever clips the style
    // sets while it paints. The bar stands on its window's background, which the tiles carry.
    QImage tile(QSize(kTileSize, kTileSize) * ratio, QImage::Format_ARGB32_Premultiplied);
    tile.setDevicePixelRatio(ratio);
    QPainter picture(&picture_);
    for (int top = 0; top < height(); top += kTileSize) {
        for (int left = 0; left < width(); left += kTileSize) {
            tile.fill(palette().color(backgroundRole()));
            {
                QPainter painter(&tile);
                painter.translate(-left, -top);
                style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
            }
            picture.drawImage(left, top, tile);
        }
    }
}

}  // namespace velmora
