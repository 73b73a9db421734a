#include "tracelistview.h"

// Standard library
#include <algorithm>
#include <cstdlib>

// Qt
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include "cachedscrollbar.h"
#include "framefont.h"
#include "nametable.h"
#include "tracelistmodel.h"
#include "windowmessage.h"

namespace velmora {

TraceListView::TraceListView(QWidget *parent) : QAbstractScrollArea(parent)
{
    ownFont_ = DefaultFrameFont();
    lineFont_ = ownFont_;
    lines_ = TraceLineCache(ownFont_);
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    rowHeight_ = std::max(caption - 4, QFontMetrics(ownFont_).height());
    setFocusPolicy(Qt::StrongFocus);
    // The bars are as long as the list and are told of every batch of a capture.
    setVerticalScrollBar(new CachedScrollBar(Qt::Vertical));
    setHorizontalScrollBar(new CachedScrollBar(Qt::Horizontal));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Every paint fills what it paints (white, then the lines), so nothing beneath the
    // viewport is painted first, and a scroll moves the pixels on the screen.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Only the user's moves start building ahead: the bars' actions are triggered by the
    // mouse and the wheel, never by a capture moving the view.
    buildAhead_.setSingleShot(true);
    buildAhead_.setInterval(0);
    connect(&buildAhead_, &QTimer::timeout, this, &TraceListView::buildAheadStep);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            &TraceListView::startBuildingAhead);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            &TraceListView::startBuildingAhead);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int position) {
        if (parentWidget())
            PostWindowMessage(parentWidget(), kHorizontalScrollMessage,
                              static_cast<std::uintptr_t>(position), 0);
    });
    updateScrollBars();
}

void TraceListView::setModel(TraceListModel *model)
{
    if (model_)
        disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model_) {
        connect(model_, &TraceListModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) { rowsAdded(first, last); });
        // Rows go only from the front (Over Write drops the oldest).
        connect(model_, &TraceListModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int last) { rowsDropped(last - first + 1); });
        connect(model_, &TraceListModel::modelReset, this, &TraceListView::modelWasReset);
        connect(model_, &TraceListModel::selectionAnnounced, this, &TraceListView::showSelection);
    }
    modelWasReset();
}

int TraceListView::rowCount() const
{
    return model_ ? model_->rowCount() : 0;
}

void TraceListView::modelWasReset()
{
    buildAhead_.stop();
    lines_.clear();
    shownSelection_ = model_ ? model_->selection() : -1;
    if (shownSelection_ >= rowCount())
        shownSelection_ = -1;
    updateScrollBars();
    viewport()->update();
}

void TraceListView::rowsAdded(int first, int last)
{
    updateScrollBars();
    const int top = topRow();
    const int bottom = top + visibleRows();
    if (first > bottom || last < top)
        return;
    const int from = std::max(first, top);
    const int to = std::min(last, bottom);
    viewport()->update(QRect(0, (from - top) * rowHeight_, viewport()->width(),
                             (to - from + 1) * rowHeight_));
}

void TraceListView::rowsDropped(int count)
{
    // Every row's index goes down by `count`. The scroll position goes down with it, so the
    // lines still in view stay where they are; only what the position cannot follow (rows
    // dropped from the view itself) moves the lines up.
    const int top = topRow();
    keepPixels_ = true;
    updateScrollBars();
    verticalScrollBar()->setValue(top - count);
    keepPixels_ = false;
    const int moved = count - (top - topRow());
    if (std::abs(moved) >= visibleRows() + 1)
        viewport()->update();
    else if (moved != 0)
        viewport()->scroll(0, -moved * rowHeight_);
    shownSelection_ = shownSelection_ >= count ? shownSelection_ - count : -1;
}

void TraceListView::showSelection(int row)
{
    const int before = shownSelection_;
    shownSelection_ = row < rowCount() ? row : -1;
    if (shownSelection_ >= 0)
        ensureRowVisible(shownSelection_);
    if (before != shownSelection_) {
        viewport()->update(rowRect(before));
        viewport()->update(rowRect(shownSelection_));
    }
}

QRect TraceListView::rowRect(int row) const
{
    const int top = topRow();
    if (row < top || row > top + visibleRows())
        return {};
    return QRect(0, (row - top) * rowHeight_, viewport()->width(), rowHeight_);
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
    const int count = rowCount();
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

void TraceListView::scrollContentsBy(int dx, int dy)
{
    if (keepPixels_)
        dy = 0;
    if (dx == 0 && dy == 0)
        return;
    // A move of a page or more leaves nothing of the old lines in view: moving the pixels
    // would only be copied over.
    if (std::abs(dy) >= visibleRows())
        viewport()->update();
    else
        viewport()->scroll(dx, dy * rowHeight_);
}

void TraceListView::paintRows(QPainter &painter, const QRect &area)
{
    if (!model_ || !draw_) {
        painter.fillRect(area, Qt::white);
        return;
    }
    // Only what the lines' pixels leave uncovered is filled with the list's white: filling the
    // whole area first costs a full-HD screen as much as copying its lines.
    const int top = topRow();
    const int first = top + std::max(0, area.top() / rowHeight_);
    const int last = std::min(rowCount() - 1, top + area.bottom() / rowHeight_);
    const int left = -horizontalScrollBar()->value();
    for (int row = first; row <= last; ++row) {
        const int y = (row - top) * rowHeight_;
        const QRect rowArea = area.intersected(QRect(area.left(), y, area.width(), rowHeight_));
        const FrameRecord *record = model_->recordAtRow(row);
        if (record == nullptr) {
            painter.setClipping(false);
            painter.fillRect(rowArea, Qt::white);
            continue;
        }
        painter.setClipRect(rowArea);
        const TraceLineCache::Drawn drawn =
            lines_.drawLine(painter, draw_, *record, model_->serialOfRow(row),
                            row == shownSelection_, kHorizontalExtent, rowHeight_, left, y);
        const QRect pixels(left, y, drawn.pixelsWidth, drawn.pixelsHeight);
        if (!pixels.contains(rowArea)) {
            const QRect right(pixels.right() + 1, y, rowArea.right() - pixels.right(), rowHeight_);
            painter.fillRect(right.intersected(rowArea), Qt::white);
            if (pixels.height() < rowHeight_)
                painter.fillRect(QRect(rowArea.left(), pixels.bottom() + 1, rowArea.width(),
                                       rowHeight_ - pixels.height())
                                     .intersected(rowArea),
                                 Qt::white);
        }
        if (nameColumnShown_ && names_)
            paintNames(painter, *record, left, y, drawn.textWidth);
    }
    painter.setClipping(false);
    const int below = (std::max(first, last + 1) - top) * rowHeight_;
    const QRect empty = area.intersected(QRect(area.left(), below, area.width(), area.height()));
    if (!empty.isEmpty())
        painter.fillRect(empty, Qt::white);
    forgetLinesOutOfReach(false);
    // The header line draws its captions in the same font as the lines.
    if (const QFont *font = lines_.libraryFont(); font && *font != lineFont_) {
        lineFont_ = *font;
        emit lineFontChanged();
    }
}

std::pair<int, int> TraceListView::keptRows() const
{
    const int top = topRow();
    const int page = visibleRows();
    return {std::max(0, top - page), std::min(rowCount() - 1, top + 2 * page)};
}

void TraceListView::forgetLinesOutOfReach(bool always)
{
    // The rows kept and the selected line of each page turn (a line of 128 bytes takes some
    // 200 KB at full HD): a few pages, however long the trace.
    constexpr int kSelectedLines = 2;
    const int page = visibleRows();
    if (rowCount() == 0
        || (!always && lines_.size() <= static_cast<std::size_t>(3 * page + 1 + kSelectedLines)))
        return;
    const auto [from, to] = keptRows();
    lines_.keepOnly(model_->serialOfRow(from), model_->serialOfRow(to));
}

void TraceListView::startBuildingAhead()
{
    if (!model_ || !draw_)
        return;
    // Queued behind the paint the move asked for, so that the page is painted and flushed
    // before the first step builds anything.
    QMetaObject::invokeMethod(this, [this] { buildAhead_.start(); }, Qt::QueuedConnection);
}

void TraceListView::buildAheadStep()
{
    if (!model_ || !draw_ || rowCount() == 0)
        return;
    // The lines let go first: their images serve for the lines built now.
    forgetLinesOutOfReach(true);
    const int top = topRow();
    const int page = visibleRows();
    const auto [from, to] = keptRows();
    // As wide as a paint of the whole viewport wants the lines.
    const int wanted = std::min(kHorizontalExtent, viewport()->width() + horizontalScrollBar()->value());
    int budget = kLinesBuiltAheadPerStep;
    const auto prepare = [&](int row, bool selected) {
        if (row < from || row > to || budget == 0)
            return;
        const FrameRecord *record = model_->recordAtRow(row);
        if (record != nullptr
            && lines_.prepareLine(draw_, *record, model_->serialOfRow(row), selected,
                                  kHorizontalExtent, rowHeight_, wanted))
            --budget;
    };
    // The lines in view first, then those a page turn down or up shows, then the line a page
    // turn selects.
    for (int row = top; row <= top + page; ++row)
        prepare(row, row == shownSelection_);
    for (int row = top + page + 1; row <= to; ++row)
        prepare(row, row == shownSelection_);
    for (int row = top - 1; row >= from; --row)
        prepare(row, row == shownSelection_);
    if (shownSelection_ >= 0) {
        prepare(shownSelection_ + page, true);
        prepare(shownSelection_ - page, true);
    }
    if (budget == 0)
        buildAhead_.start();
}

void TraceListView::setNames(const NameTable *names)
{
    names_ = names;
    viewport()->update();
}

void TraceListView::setNameColumnShown(bool shown)
{
    if (shown == nameColumnShown_)
        return;
    nameColumnShown_ = shown;
    viewport()->update();
}

void TraceListView::paintNames(QPainter &painter, const FrameRecord &record, int left, int y,
                               int textWidth)
{
    const std::string names = FrameNameText(*names_, record);
    if (names.empty())
        return;
    const int digit = QFontMetrics(lineFont_).horizontalAdvance(QLatin1Char('0'));
    const int x = left + std::max(kNameColumn * digit, textWidth + kNameGapColumns * digit);
    // The names are drawn on the list's white, apart from the line's own colours, in the
    // widget's font: they may hold characters the frame font lacks.
    static const QColor kNameColor(0x00, 0x00, 0x80);
    painter.setFont(font());
    painter.setPen(kNameColor);
    painter.drawText(QRect(x, y, kHorizontalExtent, rowHeight_), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(names));
}

void TraceListView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    for (const QRect &area : event->region())
        paintRows(painter, area);
}

void TraceListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void TraceListView::selectRow(int row)
{
    if (!model_ || rowCount() == 0)
        return;
    row = std::clamp(row, 0, rowCount() - 1);
    model_->setSelection(model_->recordIndexOfRow(row));
    showSelection(row);
}

void TraceListView::mousePressEvent(QMouseEvent *event)
{
    if (!model_ || event->button() != Qt::LeftButton)
        return;
    const int row = topRow() + static_cast<int>(event->position().y()) / rowHeight_;
    if (row < rowCount()) {
        selectRow(row);
        startBuildingAhead();
    }
}

void TraceListView::keyPressEvent(QKeyEvent *event)
{
    if (!model_) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int current = shownSelection_;
    switch (event->key()) {
    case Qt::Key_Up: selectRow(current - 1); break;
    case Qt::Key_Down: selectRow(current + 1); break;
    case Qt::Key_PageUp: selectRow(current - visibleRows()); break;
    case Qt::Key_PageDown: selectRow(current + visibleRows()); break;
    case Qt::Key_Home: selectRow(0); break;
    case Qt::Key_End: selectRow(rowCount() - 1); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    startBuildingAhead();
}

}  // namespace velmora
