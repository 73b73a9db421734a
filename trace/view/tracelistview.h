// The trace list's view: one line per record in capture order, all of one fixed height,
// drawn by the card library's BQ_DrawFrameText; only the visible lines are drawn. The lines
// are kHorizontalExtent pixels wide. Each horizontal scroll posts kHorizontalScrollMessage
// with the new position to the parent window.
//
// The view shows the rows as the model announced them. A batch of rows moves what is on the
// screen (scrolling the pixels) and draws only the lines that came into view and the two
// whose selection changed; each line is built once and kept (TraceLineCache).
//
// After the user moved the view, the lines of the page below and of the page above are built
// while the event loop is idle, a few in each step so that input is never held up, so that a
// page turned only copies lines. No line is built ahead while the view only follows a
// capture.
#pragma once

#include <cstdint>
#include <utility>

#include <QAbstractScrollArea>
#include <QFont>
#include <QTimer>

#include "cardfunctions.h"
#include "tracelinecache.h"

namespace velmora {

class NameTable;
class TraceListModel;

inline constexpr std::uint32_t kHorizontalScrollMessage = 1224;

class TraceListView : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int kHorizontalExtent = 6400;

    explicit TraceListView(QWidget *parent = nullptr);

    void setModel(TraceListModel *model);
    TraceListModel *model() const { return model_; }
    // The library's drawing operation; without it nothing is drawn. Lines built with an
    // earlier one are built again.
    void setDrawFrameText(decltype(&BQ_DrawFrameText) draw)
    {
        draw_ = draw;
        buildAhead_.stop();
        lines_.clear();
        viewport()->update();
    }

    // The names of the units and commands, shown after each line's frame text while the name
    // column is on (null: none). The frame text itself never changes.
    void setNames(const NameTable *names);
    void setNameColumnShown(bool shown);
    bool nameColumnShown() const { return nameColumnShown_; }
    // The name column starts at this character column of the frame text (room for a frame
    // of eight data bytes), or after the frame text where that is longer.
    static constexpr int kNameColumn = 32 + 8 * 3 + 2;
    static constexpr int kNameGapColumns = 2;

    // The font the lines are drawn in: the library's frame font once a line was drawn with
    // it, the same description's font before.
    const QFont &lineFont() const { return lineFont_; }

    // The system's caption height less 4 pixels, at least the frame font's line.
    int rowHeight() const { return rowHeight_; }
    int topRow() const;
    int visibleRows() const;
    // Scrolls so that `row` is visible (as selecting an item does).
    void ensureRowVisible(int row);
    // Paints the visible rows into `painter`, for the widget and for measuring.
    void paintRows(QPainter &painter, const QRect &area);

    // Lines built ahead in one step of the idle event loop: each takes some 50 us at full HD.
    static constexpr int kLinesBuiltAheadPerStep = 4;
    // True while lines near the visible ones are still to be built ahead.
    bool buildingAhead() const { return buildAhead_.isActive(); }
    // Lines kept built (those in view, a page either side of them and the selected ones).
    std::size_t linesKept() const { return lines_.size(); }
    // Line images made since the view was made (the others were images let go, reused).
    std::size_t lineImagesMade() const { return lines_.imagesMade(); }

signals:
    void lineFontChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateScrollBars();
    void selectRow(int row);
    void showSelection(int row);
    void rowsAdded(int first, int last);
    void rowsDropped(int count);
    void modelWasReset();
    // The viewport's rectangle of `row`, empty when it is not in view.
    QRect rowRect(int row) const;
    int rowCount() const;
    // The rows whose lines are kept: those in view and a page either side.
    std::pair<int, int> keptRows() const;
    // Forgets the lines of rows out of keptRows(), at once or only when more are kept than
    // those rows.
    void forgetLinesOutOfReach(bool always);
    void startBuildingAhead();
    void buildAheadStep();

    void paintNames(QPainter &painter, const FrameRecord &record, int left, int y, int textWidth);

    TraceListModel *model_ = nullptr;
    decltype(&BQ_DrawFrameText) draw_ = nullptr;
    const NameTable *names_ = nullptr;
    bool nameColumnShown_ = false;
    QFont ownFont_;
    QFont lineFont_;
    int rowHeight_ = 16;
    TraceLineCache lines_{ownFont_};
    int shownSelection_ = -1;  // the selected row as announced
    // Set while the scroll position follows dropped rows: the lines stay where they are.
    bool keepPixels_ = false;
    QTimer buildAhead_;
};

}  // namespace velmora
