#include "tracelinecache.h"

// Qt
#include <algorithm>

#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include "framefont.h"
#include "painterdrawcontext.h"

namespace velmora {

// The card library's drawing interface recording what BQ_DrawFrameText does to one line:
// colours, background mode and font as it sets them, each text output laid out once.
class RecordingDrawContext {
public:
    explicit RecordingDrawContext(TraceLineCache &cache)
        : cache_(cache), font_(cache.ownFont_),
          context_{.context = this,
                   .setBackgroundMode = &setBackgroundMode,
                   .setBackgroundColor = &setBackgroundColor,
                   .setTextColor = &setTextColor,
                   .setMapMode = &setMapMode,
                   .selectFont = &selectFont,
                   .drawText = &drawText,
                   .measureText = &measureText}
    {
    }

    DrawContext *context() { return &context_; }
    std::vector<TraceLineCache::Run> takeRuns() { return std::move(runs_); }

private:
    static RecordingDrawContext *self(void *c) { return static_cast<RecordingDrawContext *>(c); }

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
        run.text.setText(QString::fromLatin1(text, length));
        run.text.setTextFormat(Qt::PlainText);
        run.text.setPerformanceHint(QStaticText::AggressiveCaching);
        run.text.prepare(QTransform(), s->font_);
        run.font = s->font_;
        run.pen = s->pen_;
        run.opaque = s->opaque_;
        run.background = s->background_;
        const QFontMetrics metrics(s->font_);
        run.width = metrics.horizontalAdvance(run.text.text());
        run.height = metrics.height();
        s->lastText_ = run.text.text();
        s->lastWidth_ = run.width;
        s->runs_.push_back(std::move(run));
    }
    static void measureText(void *c, const char *text, std::int32_t length, std::int32_t *width,
                            std::int32_t *height)
    {
        RecordingDrawContext *s = self(c);
        const QString measured = QString::fromLatin1(text, length);
        const QFontMetrics metrics(s->font_);
        // The library measures the text it has just drawn; that width is known already.
        if (width)
            *width = measured == s->lastText_ ? s->lastWidth_ : metrics.horizontalAdvance(measured);
        if (height)
            *height = metrics.height();
    }

    TraceLineCache &cache_;
    QFont font_;
    const FrameFontDescription *selected_ = nullptr;
    QColor pen_{Qt::black};
    QColor background_{Qt::white};
    bool opaque_ = true;
    std::int32_t mapMode_ = BQ_MAPMODE_TEXT;
    QString lastText_;
    int lastWidth_ = 0;
    std::vector<TraceLineCache::Run> runs_;
    DrawContext context_;
};

TraceLineCache::Line TraceLineCache::build(decltype(&BQ_DrawFrameText) draw,
                                           const FrameRecord &record, bool selected, int width,
                                           int height)
{
    RecordingDrawContext recorder(*this);
    std::int32_t x = 0;
    std::int32_t y = 0;
    draw(&record, recorder.context(), width, height, &x, &y, selected ? 1 : 0);
    const std::vector<Run> runs = recorder.takeRuns();
    int right = 1;
    int bottom = height;
    for (const Run &run : runs) {
        right = std::max(right, run.x + run.width);
        bottom = std::max(bottom, run.y + run.height);
    }
    Line line{QImage(std::min(right, width), std::max(1, bottom), QImage::Format_RGB32)};
    line.pixels.fill(Qt::white);
    QPainter painter(&line.pixels);
    for (const Run &run : runs) {
        if (run.opaque)
            painter.fillRect(run.x, run.y, run.width, run.height, run.background);
        painter.setFont(run.font);
        painter.setPen(run.pen);
        painter.drawStaticText(run.x, run.y, run.text);
    }
    return line;
}

void TraceLineCache::drawLine(QPainter &painter, decltype(&BQ_DrawFrameText) draw,
                              const FrameRecord &record, std::uint64_t serial, bool selected,
                              int width, int height, int x, int y)
{
    const std::uint64_t key = keyOf(serial, selected);
    auto found = lines_.find(key);
    if (found == lines_.end())
        found = lines_.emplace(key, build(draw, record, selected, width, height)).first;
    // Only the part in the painter's clip is copied.
    const QImage &pixels = found->second.pixels;
    const QRect target(x, y, pixels.width(), pixels.height());
    const QRect wanted = painter.hasClipping()
                             ? target.intersected(painter.clipBoundingRect().toAlignedRect())
                             : target;
    if (!wanted.isEmpty())
        painter.drawImage(wanted.topLeft(), pixels, wanted.translated(-x, -y));
}

void TraceLineCache::keepOnly(std::uint64_t first, std::uint64_t last)
{
    for (auto it = lines_.begin(); it != lines_.end();) {
        const std::uint64_t serial = it->first >> 1;
        if (serial < first || serial > last)
            it = lines_.erase(it);
        else
            ++it;
    }
}

}  // namespace velmora
