// A scroll bar that keeps the picture of its last paint and paints again through the style
// only when what it shows has changed, and then without Qt's paint threads.
//
// The live list sets the bar's range with every batch of frames, and each change repaints the
// bar. Qt's raster engine splits a fill of 96 spans or more (the rows of a tall bar, the
// pixels of an antialiased line along a long one) across its pool of paint threads, so every
// batch woke those threads. At rest (neither pressed nor under the mouse, where the style's
// hover and pressed looks come in) the bar is drawn from its picture while the slider's place,
// its state and its palette stay as they were; a new picture is painted in tiles of
// kTileSize pixels, each an image of its own, so that no fill reaches that size.
//
// The bar without its slider (groove and arrows) is kept as a picture of its own: when only
// the slider moved (each page turned), the style paints just the slider, over that picture,
// in the tiles the slider covers.
#pragma once

#include <QImage>
#include <QRect>
#include <QScrollBar>
#include <QStyle>

namespace velmora {

class CachedScrollBar : public QScrollBar {
    Q_OBJECT

public:
    // Side of one tile: what the style draws in it stays below the 96 spans that go to the
    // threads (an antialiased frame round a tile of 64 pixels gives more: a span per pixel).
    static constexpr int kTileSize = 32;

    explicit CachedScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    // Paints of the bar through the style since it was made (the others came from the
    // picture).
    int stylePaints() const { return stylePaints_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Everything of the bar at rest that the style's picture of it depends on.
    struct Look {
        QRect rect;
        QRect slider;
        int state = 0;
        bool atMinimum = false;
        bool atMaximum = false;
        qint64 palette = 0;
        qreal pixelRatio = 1;
        bool operator==(const Look &) const = default;
    };

    // Paints `controls` of the bar through the style into `target`, tile by tile, over what
    // `target` holds within `area`.
    void paintTiles(QImage &target, const QStyleOptionSlider &option, QStyle::SubControls controls,
                    const QRect &area);
    void paintPicture(const QStyleOptionSlider &option, const Look &look);

    QImage picture_;
    Look pictured_;
    QImage groove_;  // the bar without its slider
    Look grooved_;   // its look, with no slider
    int stylePaints_ = 0;
};

}  // namespace velmora
