// The trace lines as the card library draws them, built once per record and kept: a record
// never changes once stored, so its line (text, colours, font and layout) is the same at every
// paint. The first time a line is wanted BQ_DrawFrameText draws it into a recording context
// and the recording is drawn into an image of the line on the list's white; from then on the
// image is copied, without formatting, measuring or drawing text.
//
// A line is known by the record's serial (TraceRecords::serialAt) and its selected state.
// The cache keeps what the view asks it to keep (the lines around the visible ones).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QStaticText>

#include "cardfunctions.h"

class QPainter;

namespace velmora {

class TraceLineCache {
public:
    // `ownFont` is the font a line starts with when the library selects none.
    explicit TraceLineCache(const QFont &ownFont) : ownFont_(ownFont) {}

    // Draws the line of `record` with its top left at (x, y), building it with `draw` unless
    // it is kept already.
    void drawLine(QPainter &painter, decltype(&BQ_DrawFrameText) draw, const FrameRecord &record,
                  std::uint64_t serial, bool selected, int width, int height, int x, int y);

    // Forgets every line outside the serials [first, last].
    void keepOnly(std::uint64_t first, std::uint64_t last);
    void clear() { lines_.clear(); }
    std::size_t size() const { return lines_.size(); }

    // The font made from the last description the library selected, null while it selected
    // none.
    const QFont *libraryFont() const { return hasLibraryFont_ ? &libraryFont_ : nullptr; }

    // One text output of a line, relative to the line's top left.
    struct Run {
        int x = 0;
        int y = 0;
        QStaticText text;
        QFont font;
        QColor pen;
        bool opaque = false;
        QColor background;
        int width = 0;
        int height = 0;
    };

private:
    struct Line {
        QImage pixels;
    };
    static std::uint64_t keyOf(std::uint64_t serial, bool selected)
    {
        return serial << 1 | (selected ? 1u : 0u);
    }
    Line build(decltype(&BQ_DrawFrameText) draw, const FrameRecord &record, bool selected,
               int width, int height);

    QFont ownFont_;
    QFont libraryFont_;
    bool hasLibraryFont_ = false;
    std::unordered_map<std::uint64_t, Line> lines_;

    friend class RecordingDrawContext;
};

}  // namespace velmora
