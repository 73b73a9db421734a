// The trace lines as the card library draws them, built once per record and kept: a record
// never changes once stored, so its line (text, colours, font and layout) is the same at every
// paint. The first time a line is wanted BQ_DrawFrameText draws it into a recording context,
// and the recording is drawn into an image of the line on the list's white; from then on the
// image is copied, without formatting or drawing text.
//
// Building is cheap, so that a new screen (the first paint, a page turned) comes within a
// display frame: the text of the fixed-pitch frame font is put together from cells of its
// characters drawn once per colour pair (CharacterCells) rather than laid out and drawn, and
// the image holds the line only as far to the right as a paint has wanted it (a line of 128
// bytes runs far past a full-HD list), so no character past the list's right edge is made.
// A paint that wants more of the line (the list scrolled right) builds it again, wider.
//
// A line is known by the record's serial (TraceRecords::serialAt) and its selected state.
// The cache keeps what the view asks it to keep (the lines around the visible ones); the
// view may build lines before they are shown (prepareLine), so that a page turned only
// copies them.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include "cardfunctions.h"

class QPainter;

namespace velmora {

class CharacterCells;

class TraceLineCache {
public:
    // How far to the right a line is built beyond what a paint wants, in pixels: a little
    // scrolling to the right finds it built.
    static constexpr int kWidthStep = 512;
    // Images of lines let go that are kept for the next lines of their size: turning the
    // pages of a long trace then allocates no memory (a fresh image of a full-HD line costs
    // the process a page fault for every 4 KB of it).
    static constexpr std::size_t kSpareImages = 64;

    // `ownFont` is the font a line starts with when the library selects none.
    explicit TraceLineCache(const QFont &ownFont);
    ~TraceLineCache();
    TraceLineCache(TraceLineCache &&) noexcept;
    TraceLineCache &operator=(TraceLineCache &&) noexcept;

    // What drawLine drew of a line: the width of its text, and how far to the right of the
    // line's left its pixels reach (the painter's clip may have cut them shorter).
    struct Drawn {
        int textWidth = 0;
        int pixelsWidth = 0;
        int pixelsHeight = 0;
    };

    // Draws the line of `record` with its top left at (x, y), building it with `draw` unless
    // it is kept already as far as the painter's clip reaches.
    Drawn drawLine(QPainter &painter, decltype(&BQ_DrawFrameText) draw, const FrameRecord &record,
                   std::uint64_t serial, bool selected, int width, int height, int x, int y);
    // Builds the line of `record` as far as `wanted` pixels from its left unless it is kept
    // so far already. Returns true when it had to be built.
    bool prepareLine(decltype(&BQ_DrawFrameText) draw, const FrameRecord &record,
                     std::uint64_t serial, bool selected, int width, int height, int wanted);

    // Forgets every line outside the serials [first, last].
    void keepOnly(std::uint64_t first, std::uint64_t last);
    void clear() { lines_.clear(); }
    std::size_t size() const { return lines_.size(); }
    // Images made for lines so far; the others came from the spare ones.
    std::size_t imagesMade() const { return imagesMade_; }

    // The font made from the last description the library selected, null while it selected
    // none.
    const QFont *libraryFont() const { return hasLibraryFont_ ? &libraryFont_ : nullptr; }

    // One text output of a line, relative to the line's top left.
    struct Run {
        int x = 0;
        int y = 0;
        QByteArray text;  // the library's Latin-1 text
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
        int right = 0;  // where the line's text ends; the image may stop short of it
    };
    static std::uint64_t keyOf(std::uint64_t serial, bool selected)
    {
        return serial << 1 | (selected ? 1u : 0u);
    }
    // The kept line, built first when it is not kept as far as `wanted`.
    Line &lineFor(decltype(&BQ_DrawFrameText) draw, const FrameRecord &record,
                  std::uint64_t serial, bool selected, int width, int height, int wanted,
                  bool *built = nullptr);
    Line build(decltype(&BQ_DrawFrameText) draw, const FrameRecord &record, bool selected,
               int width, int height, int wanted);
    // The character cells of `font`, made once per font.
    CharacterCells &cellsFor(const QFont &font);
    // Width and height of `length` characters of `text` in `font`.
    QSize measure(const QFont &font, const char *text, int length);
    void paintRun(QImage &image, const Run &run);
    // An image of `size` for a line, one let go before when there is one.
    QImage imageOfSize(const QSize &size);

    QFont ownFont_;
    QFont libraryFont_;
    bool hasLibraryFont_ = false;
    std::unique_ptr<CharacterCells> cells_;
    std::unordered_map<std::uint64_t, Line> lines_;
    std::vector<QImage> spare_;
    std::size_t imagesMade_ = 0;

    friend class RecordingDrawContext;
};

}  // namespace velmora
