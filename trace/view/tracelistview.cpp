#include "tracelistview.h"

// Standard library
#include <algorithm>

// Qt
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include "framefont.h"
#include "painterdrawcontext.h"
#include "tracelistmodel.h"
#include "windowmessage.h"

namespace velmora {

TraceListView::TraceListView(QWidget *parent) : QAbstractScrollArea(parent)
{
    ownFont_ = DefaultFrameFont();
    lineFont_ = ownFont_;
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    rowHeight_ = std::max(caption - 4, QFontMetrics(ownFont_).height());
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setAutoFillBackground(false);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int position) {
        if (parentWidget())
            PostWindowMessage(parentWidget(), kHorizontalScrollMessage,
                              static_cast<std::uintptr_t>(position), 0);
        viewport()->update();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(),
            qOverload<>(&QWidget::update));
    updateScrollBars();
}

void TraceListView::setModel(TraceListModel *model)
{
    if (model_)
        disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model_) {
        connect(model_, &TraceListModel::rowsInserted, this, &TraceListView::rowsChanged);
        connect(model_, &TraceListModel::rowsRemoved, this, &TraceListView::rowsChanged);
        connect(model_, &TraceListModel::modelReset, this, &TraceListView::rowsChanged);
        connect(model_, &TraceListModel::selectionAnnounced, this, [this](int row) {
            if (row >= 0)
                ensureRowVisible(row);
            viewport()->update();
        });
    }
    rowsChanged();
}

void TraceListView::rowsChanged()
{
    updateScrollBars();
    viewport()->update();
}

int TraceListView::topRow() const
{
    return verticalScrollBar()->value();
}

int TraceListView::visibleRows() const
{
    return std::max(1, viewport()->height() / rowHeight_);
}

void TraceListView::updateScrollBars()
{
    const int count = model_ ? model_->count() : 0;
    const int page = visibleRows();
    verticalScrollBar()->setRange(0, std::max(0, count - page));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(1);
    const int width = viewport()->width();
    horizontalScrollBar()->setRange(0, std::max(0, kHorizontalExtent - width));
    horizontalScrollBar()->setPageStep(width);
    horizontalScrollBar()->setSingleStep(QFontMetrics(ownFont_).horizontalAdvance(QLatin1Char('0')));
}

void TraceListView::ensureRowVisible(int row)
{
    updateScrollBars();
    const int top = topRow();
    const int page = visibleRows();
    if (row < top)
        verticalScrollBar()->setValue(row);
    else if (row >= top + page)
        verticalScrollBar()->setValue(row - page + 1);
}

void TraceListView::paintRows(QPainter &painter, const QRect &area)
{
    painter.fillRect(area, Qt::white);
    if (!model_ || !draw_)
        return;
    const TraceRecords &records = model_->records();
    const int top = topRow();
    const int first = top + std::max(0, area.top() / rowHeight_);
    const int last = std::min(records.count() - 1, top + area.bottom() / rowHeight_);
    const int selected = records.selection();
    const int left = -horizontalScrollBar()->value();
    PainterDrawContext context(painter, ownFont_);
    for (int row = first; row <= last; ++row) {
        const FrameRecord *record = records.recordAt(row);
        const int y = (row - top) * rowHeight_;
        painter.setClipRect(QRect(0, y, area.right() + 1, rowHeight_));
        std::int32_t x = left;
        std::int32_t yy = y;
        draw_(record, context.context(), kHorizontalExtent, rowHeight_, &x, &yy,
              row == selected ? 1 : 0);
    }
    painter.setClipping(false);
    // The header line draws its captions in the same font as the lines.
    if (const QFont *font = context.libraryFont(); font && *font != lineFont_) {
        lineFont_ = *font;
        emit lineFontChanged();
    }
}

void TraceListView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    paintRows(painter, viewport()->rect());
}

void TraceListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void TraceListView::selectRow(int row)
{
    if (!model_ || model_->count() == 0)
        return;
    row = std::clamp(row, 0, model_->count() - 1);
    model_->setSelection(row);
    ensureRowVisible(row);
    viewport()->update();
}

void TraceListView::mousePressEvent(QMouseEvent *event)
{
    if (!model_ || event->button() != Qt::LeftButton)
        return;
    const int row = topRow() + static_cast<int>(event->position().y()) / rowHeight_;
    if (row < model_->count())
        selectRow(row);
}

void TraceListView::keyPressEvent(QKeyEvent *event)
{
    if (!model_) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int current = model_->selection();
    switch (event->key()) {
    case Qt::Key_Up: selectRow(current - 1); break;
    case Qt::Key_Down: selectRow(current + 1); break;
    case Qt::Key_PageUp: selectRow(current - visibleRows()); break;
    case Qt::Key_PageDown: selectRow(current + visibleRows()); break;
    case Qt::Key_Home: selectRow(0); break;
    case Qt::Key_End: selectRow(model_->count() - 1); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
}

}  // namespace velmora
