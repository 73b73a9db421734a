/*
 * Turns one frame record into an image in two passes and copies that image at later paints.
 * build() lets the library draw into a RecordingDrawContext, which only stores text runs and
 * answers measurements, then sizes an image from the runs and paints them through paintRun().
 * drawLine() and prepareLine() both go through lineFor(), which decides whether the kept image
 * reaches far enough. Images let go by keepOnly() are handed out again by imageOfSize(). The
 * recorder writes the selected library font back into the cache that created it.
 */
#include "tracelinecache.h"

// Standard library
#include <algorithm>

// Qt
#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include "charactercells.h"
#include "drawcontexttable.h"
#include "framefont.h"
#include "painterdrawcontext.h"

namespace velmora {

// The card library's drawing interface recording what BQ_DrawFrameText does to one line:
// colours, background mode and font as it sets them, and each text output with its size.
class RecordingDrawContext {
public:
    // Text drawn before any selectFont call is measured and recorded in the cache's own font.
    explicit RecordingDrawContext(TraceLineCache &cache)
        : cache_(cache), font_(cache.ownFont_), context_(DrawContextOf(this))
    {
    }

    DrawContext *context() { return &context_; }
    // Moves the runs out, so it is called once, after the library has finished drawing.
    std::vector<TraceLineCache::Run> takeRuns() { return std::move(runs_); }

private:
    template <class Target>
    friend DrawContext DrawContextOf(Target *target);

    static RecordingDrawContext *self(void *c) { return static_cast<RecordingDrawContext *>(c); }

    // Any mode other than BQ_BKMODE_OPAQUE is treated as transparent.
    static void setBackgroundMode(void *c, std::int32_t mode) { self(c)->opaque_ = mode == BQ_BKMODE_OPAQUE; }
    static void setBackgroundColor(void *c, std::uint32_t color)
    {
        self(c)->background_ = PainterDrawContext::colorOf(color);
    }
    static void setTextColor(void *c, std::uint32_t color) { self(c)->pen_ = PainterDrawContext::colorOf(color); }
    static std::int32_t setMapMode(void *c, std::int32_t mode)
    {
        // Only the text mode (one unit per pixel) is used; the painter draws in pixels.
        const std::int32_t previous = self(c)->mapMode_;
        self(c)->mapMode_ = mode;
        return previous;
    }
    static const FrameFontDescription *selectFont(void *c, const FrameFontDescription *font)
    {
        RecordingDrawContext *s = self(c);
        const FrameFontDescription *previous = s->selected_;
        s->selected_ = font;
        // Selecting null returns to the cache's own font but leaves libraryFont_ alone, so
        // libraryFont() still reports the last real selection.
        s->font_ = font ? FrameFont(*font) : s->cache_.ownFont_;
        if (font) {
            s->cache_.libraryFont_ = s->font_;
            s->cache_.hasLibraryFont_ = true;
        }
        return previous;
    }
    static void drawText(void *c, std::int32_t x, std::int32_t y, const char *text,
                         std::int32_t length)
    {
        RecordingDrawContext *s = self(c);
        TraceLineCache::Run run;
        run.x = x;
        run.y = y;
        // The bytes are copied with their explicit length, because the run is painted after the
        // library's draw call has returned.
        run.text = QByteArray(text, length);
        run.font = s->font_;
        run.pen = s->pen_;
        run.opaque = s->opaque_;
        run.background = s->background_;
        // Same measurement as measureText gives the library, so the recorded box agrees with the
        // layout it computed.
        const QSize size = s->cache_.measure(s->font_, text, length);
        run.width = size.width();
        run.height = size.height();
        s->runs_.push_back(std::move(run));
    }
    static void measureText(void *c, const char *text, std::int32_t length, std::int32_t *width,
                            std::int32_t *height)
    {
        RecordingDrawContext *s = self(c);
        const QSize size = s->cache_.measure(s->font_, text, length);
        if (width)
            *width = size.width();
        if (height)
            *height = size.height();
    }

    TraceLineCache &cache_;
    QFont font_;
    const FrameFontDescription *selected_ = nullptr;
    QColor pen_{Qt::black};
    QColor background_{Qt::white};
    bool opaque_ = true;
    std::int32_t mapMode_ = BQ_MAPMODE_TEXT;
    std::vector<TraceLineCache::Run> runs_;
    DrawContext context_;
};

TraceLineCache::TraceLineCache(const QFont &ownFont) : ownFont_(ownFont) {}
// Defined here, where CharacterCells is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
TraceLineCache::~TraceLineCache() = default;
TraceLineCache::TraceLineCache(TraceLineCache &&) noexcept = default;
TraceLineCache &TraceLineCache::operator=(TraceLineCache &&) noexcept = default;

// One set of cells is held at a time: asking for another font replaces it, and references returned
// earlier then dangle.
CharacterCells &TraceLineCache::cellsFor(const QFont &font)
{
    if (!cells_ || cells_->font() != font)
        cells_ = std::make_unique<CharacterCells>(font);
    return *cells_;
}

QSize TraceLineCache::measure(const QFont &font, const char *text, int length)
{
    // Covered text needs no layout: ten characters with an advance of 8 are 80 pixels wide. Other
    // text falls through to the font metrics.
    const CharacterCells &cells = cellsFor(font);
    if (cells.covers(text, length))
        return QSize(cells.advance() * length, cells.height());
    const QFontMetrics metrics(font);
    return QSize(metrics.horizontalAdvance(QString::fromLatin1(text, length)), metrics.height());
}

void TraceLineCache::paintRun(QImage &image, const Run &run)
{
    const int length = static_cast<int>(run.text.size());
    CharacterCells &cells = cellsFor(run.font);
    // Cells carry their background with them, so they serve opaque runs only; a transparent run
    // must leave the pixels beneath it visible.
    if (run.opaque && cells.covers(run.text.constData(), length)) {
        cells.draw(image, run.x, run.y, run.text.constData(), length, run.pen, run.background,
                   image.width());
        return;
    }
    QPainter painter(&image);
    if (run.opaque)
        painter.fillRect(run.x, run.y, run.width, run.height, run.background);
    painter.setFont(run.font);
    painter.setPen(run.pen);
    // drawText takes the baseline while a run's y is its top, so the ascent is added: top 2 with
    // ascent 12 gives baseline 14.
    painter.drawText(QPointF(run.x, run.y + QFontMetrics(run.font).ascent()),
                     QString::fromLatin1(run.text));
}

TraceLineCache::Line TraceLineCache::build(decltype(&BQ_DrawFrameText) draw,
                                           const FrameRecord &record, bool selected, int width,
                                           int height, int wanted)
{
    RecordingDrawContext recorder(*this);
    std::int32_t x = 0;
    std::int32_t y = 0;
    draw(&record, recorder.context(), width, height, &x, &y, selected ? 1 : 0);
    const std::vector<Run> runs = recorder.takeRuns();
    // Starting at 1 and at the row height gives a line without text a valid image; taller text
    // raises the bottom.
    int right = 1;
    int bottom = height;
    for (const Run &run : runs) {
        right = std::max(right, run.x + run.width);
        bottom = std::max(bottom, run.y + run.height);
    }
    right = std::min(right, width);
    // Whole steps past what is wanted, so that each paint does not build a little more.
    const int stepped = (std::max(wanted, 1) + kWidthStep - 1) / kWidthStep * kWidthStep;
    // The line keeps the uncut text end beside the possibly shorter image, which is how lineFor()
    // knows there is more to build. A wanted width of 1900 rounds up to 2048, and 2048 stays 2048.
    Line line{imageOfSize(QSize(std::min(right, stepped), std::max(1, bottom))), right};
    // A spare image still holds its former line and a new one is uninitialised, so the fill must
    // come before the runs.
    line.pixels.fill(Qt::white);
    for (const Run &run : runs)
        paintRun(line.pixels, run);
    return line;
}

TraceLineCache::Line &TraceLineCache::lineFor(decltype(&BQ_DrawFrameText) draw,
                                              const FrameRecord &record, std::uint64_t serial,
                                              bool selected, int width, int height, int wanted,
                                              bool *built)
{
    // The key covers only serial and selected state, so a caller that changes the draw function,
    // width or height has to clear() first.
    const std::uint64_t key = keyOf(serial, selected);
    auto found = lines_.find(key);
    // A kept image suffices once it reaches the wanted width or the text's end. With text ending
    // at 3000 and an image of 1024, wanting 1500 rebuilds it to 1536; with text ending at 900, a
    // 900-pixel image is never rebuilt.
    bool building = true;
    if (found == lines_.end())
        found = lines_.emplace(key, build(draw, record, selected, width, height, wanted)).first;
    else if (found->second.pixels.width() < std::min(found->second.right, wanted))
        found->second = build(draw, record, selected, width, height, wanted);
    else
        building = false;
    if (built)
        *built = building;
    return found->second;
}

bool TraceLineCache::prepareLine(decltype(&BQ_DrawFrameText) draw, const FrameRecord &record,
                                 std::uint64_t serial, bool selected, int width, int height,
                                 int wanted)
{
    bool built = false;
    lineFor(draw, record, serial, selected, width, height, wanted, &built);
    return built;
}

TraceLineCache::Drawn TraceLineCache::drawLine(QPainter &painter, decltype(&BQ_DrawFrameText) draw,
                                               const FrameRecord &record, std::uint64_t serial,
                                               bool selected, int width, int height, int x, int y)
{
    // The part of the line the painter's clip lets through.
    const QRect clip = painter.hasClipping() ? painter.clipBoundingRect().toAlignedRect()
                                             : QRect(x, y, width, height);
    // QRect::right() is the last pixel inside, hence the 1. Scrolled by 300, x is -300, and a clip
    // ending at pixel 1919 wants 2220 pixels of the line.
    const int wanted = std::min(width, clip.right() + 1 - x);
    const Line &line = lineFor(draw, record, serial, selected, width, height, wanted);
    // Only the part in the painter's clip is copied.
    const QImage &pixels = line.pixels;
    const QRect target(x, y, pixels.width(), pixels.height());
    const QRect shown = target.intersected(clip);
    // Translating by (-x, -y) turns viewport coordinates into image coordinates: with x at -300,
    // viewport column 0 reads image column 300.
    if (!shown.isEmpty())
        painter.drawImage(shown.topLeft(), pixels, shown.translated(-x, -y));
    return {line.right, pixels.width(), pixels.height()};
}

// Only an exact size match is reused, and its old contents are left for the caller to overwrite.
QImage TraceLineCache::imageOfSize(const QSize &size)
{
    const auto spare = std::find_if(spare_.begin(), spare_.end(),
                                    [&size](const QImage &image) { return image.size() == size; });
    if (spare == spare_.end()) {
        ++imagesMade_;
        return QImage(size, QImage::Format_RGB32);
    }
    // Moved out before the erase, which invalidates the iterator.
    QImage image = std::move(*spare);
    spare_.erase(spare);
    return image;
}

void TraceLineCache::keepOnly(std::uint64_t first, std::uint64_t last)
{
    for (auto it = lines_.begin(); it != lines_.end();) {
        // The shift drops the selected bit, so both states of a record are judged alike: key 15 is
        // serial 7, selected.
        const std::uint64_t serial = it->first >> 1;
        if (serial < first || serial > last) {
            // Once the spare list is full, the image is simply freed with its line.
            if (spare_.size() < kSpareImages)
                spare_.push_back(std::move(it->second.pixels));
            it = lines_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace velmora
