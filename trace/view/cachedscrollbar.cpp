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
        groove_ = QImage();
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
        paintPicture(option, look);
        pictured_ = look;
    }
    QPainter painter(this);
    const QRect area = event->rect();
    painter.drawImage(area.topLeft(), picture_,
                      QRectF(QPointF(area.topLeft()) * devicePixelRatio(),
                             QSizeF(area.size()) * devicePixelRatio()));
}

void CachedScrollBar::paintTiles(QImage &target, const QStyleOptionSlider &option,
                                 QStyle::SubControls controls, const QRect &area)
{
    const qreal ratio = devicePixelRatio();
    QStyleOptionSlider only = option;
    only.subControls = controls;
    // Each tile is an image of its own: its edges bound every fill, whatever clips the style
    // sets while it paints.
    QImage tile(QSize(kTileSize, kTileSize) * ratio, QImage::Format_ARGB32_Premultiplied);
    tile.setDevicePixelRatio(ratio);
    QPainter picture(&target);
    picture.setCompositionMode(QPainter::CompositionMode_Source);
    const int firstTop = area.top() / kTileSize * kTileSize;
    const int firstLeft = area.left() / kTileSize * kTileSize;
    for (int top = firstTop; top <= area.bottom(); top += kTileSize) {
        for (int left = firstLeft; left <= area.right(); left += kTileSize) {
            {
                QPainter painter(&tile);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.drawImage(QPointF(0, 0), target,
                                  QRectF(QPointF(left, top) * ratio, QSizeF(tile.size())));
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
                painter.translate(-left, -top);
                style()->drawComplexControl(QStyle::CC_ScrollBar, &only, &painter, this);
            }
            picture.drawImage(left, top, tile);
        }
    }
}

void CachedScrollBar::paintPicture(const QStyleOptionSlider &option, const Look &look)
{
    ++stylePaints_;
    const qreal ratio = devicePixelRatio();
    Look grooveLook = look;
    grooveLook.slider = QRect();
    if (groove_.isNull() || !(grooveLook == grooved_)) {
        // The bar stands on its window's background, which the tiles carry.
        groove_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        groove_.setDevicePixelRatio(ratio);
        groove_.fill(palette().color(backgroundRole()));
        QStyle::SubControls withoutSlider(QStyle::SC_All);
        withoutSlider.setFlag(QStyle::SC_ScrollBarSlider, false);
        paintTiles(groove_, option, withoutSlider, rect());
        grooved_ = grooveLook;
    }
    picture_ = groove_.copy();
    // The slider's edge may reach a pixel or so past its rectangle, under the arrow buttons
    // where it stands at an end: the buttons, painted after the slider as the style paints
    // them, cover it again (they are opaque, so painting them twice changes nothing).
    constexpr int kEdgeReach = 2;
    const QStyle::SubControls sliderAndButtons =
        QStyle::SC_ScrollBarSlider | QStyle::SC_ScrollBarSubLine | QStyle::SC_ScrollBarAddLine;
    if (!look.slider.isEmpty())
        paintTiles(picture_, option, sliderAndButtons,
                   look.slider.adjusted(-kEdgeReach, -kEdgeReach, kEdgeReach, kEdgeReach)
                       .intersected(rect()));
}

}  // namespace velmora
