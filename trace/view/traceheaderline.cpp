#include "traceheaderline.h"

// Qt
#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>

#include "formcaptions.h"
#include "framefont.h"
#include "headercolumns.h"
#include "tracelistview.h"

namespace velmora {

TraceHeaderLine::TraceHeaderLine(QWidget *parent) : QLabel(parent)
{
    // Its captions follow the list's columns, not the dialog font.
    setProperty(kKeepsWidthProperty, true);
}

void TraceHeaderLine::followColumnsOf(TraceListView *list)
{
    if (list_)
        disconnect(list_, nullptr, this, nullptr);
    list_ = list;
    if (list_)
        connect(list_, &TraceListView::lineFontChanged, this, qOverload<>(&QWidget::update));
    update();
}

QFont TraceHeaderLine::captionFont() const
{
    return list_ ? list_->lineFont() : DefaultFrameFont();
}

int TraceHeaderLine::columnX(int column) const
{
    // Lines start at the left edge of the list's viewport, less its horizontal scroll.
    int origin = contentsRect().left();
    if (list_ && list_->parentWidget() == parentWidget()) {
        const QWidget *lines = list_->viewport();
        origin = lines->mapTo(list_->parentWidget(), QPoint(0, 0)).x() - x()
                 - list_->horizontalScrollBar()->value();
    }
    // A fixed-pitch font: every character has the advance of "0".
    return origin + column * QFontMetrics(captionFont()).horizontalAdvance(QLatin1Char('0'));
}

void TraceHeaderLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect inside = contentsRect();
    painter.setClipRect(inside);
    const QFont font = captionFont();
    painter.setFont(font);
    painter.setPen(palette().color(foregroundRole()));
    const QFontMetrics metrics(font);
    const int baseline = inside.top() + (inside.height() - metrics.height()) / 2 + metrics.ascent();
    for (const HeaderCaption &caption : PlaceHeaderCaptions(text().toStdString()))
        painter.drawText(columnX(caption.column), baseline, QString::fromStdString(caption.text));
}

}  // namespace velmora
