// The trace list's column header line: a sunken label whose text is the header text, drawn
// in the trace lines' own fixed-pitch font with each caption over the character column of
// its field, measured from the left edge of the list's lines.
#pragma once

#include <QLabel>
#include <QPointer>

namespace velmora {

class TraceListView;

class TraceHeaderLine : public QLabel {
    Q_OBJECT

public:
    explicit TraceHeaderLine(QWidget *parent = nullptr);

    // The list whose lines the captions follow: its line font and the left edge of its lines.
    void followColumnsOf(TraceListView *list);

    // The font the captions are drawn in.
    QFont captionFont() const;
    // The x, in this widget, of the left edge of a line's character column `column`.
    int columnX(int column) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<TraceListView> list_;
};

}  // namespace velmora
