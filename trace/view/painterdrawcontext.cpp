#include "painterdrawcontext.h"

// Qt
#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include "framefont.h"

namespace velmora {

PainterDrawContext::PainterDrawContext(QPainter &painter, const QFont &ownFont)
    : painter_(painter), ownFont_(ownFont), font_(ownFont), context_(DrawContextOf(this))
{
    painter_.setFont(font_);
}

QColor PainterDrawContext::colorOf(std::uint32_t c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

void PainterDrawContext::setBackgroundMode(void *c, std::int32_t mode)
{
    self(c)->opaque_ = mode == BQ_BKMODE_OPAQUE;
}

void PainterDrawContext::setBackgroundColor(void *c, std::uint32_t color)
{
    self(c)->background_ = colorOf(color);
}

void PainterDrawContext::setTextColor(void *c, std::uint32_t color)
{
    self(c)->text_ = colorOf(color);
}

std::int32_t PainterDrawContext::setMapMode(void *c, std::int32_t mode)
{
    // Only the text mode (one unit per pixel) is used; the painter draws in pixels.
    const std::int32_t previous = self(c)->mapMode_;
    self(c)->mapMode_ = mode;
    return previous;
}

const FrameFontDescription *PainterDrawContext::selectFont(void *c,
                                                           const FrameFontDescription *font)
{
    PainterDrawContext *s = self(c);
    const FrameFontDescription *previous = s->selected_;
    s->selected_ = font;
    s->font_ = font ? FrameFont(*font) : s->ownFont_;
    if (font) {
        s->libraryFont_ = s->font_;
        s->hasLibraryFont_ = true;
    }
    s->painter_.setFont(s->font_);
    return previous;
}

void PainterDrawContext::drawText(void *c, std::int32_t x, std::int32_t y, const char *text,
                                  std::int32_t length)
{
    PainterDrawContext *s = self(c);
    const QString line = QString::fromLatin1(text, length);
    const QFontMetrics metrics(s->font_);
    if (s->opaque_)
        s->painter_.fillRect(x, y, metrics.horizontalAdvance(line), metrics.height(),
                             s->background_);
    s->painter_.setPen(s->text_);
    s->painter_.drawText(x, y + metrics.ascent(), line);
}

void PainterDrawContext::measureText(void *c, const char *text, std::int32_t length,
                                     std::int32_t *width, std::int32_t *height)
{
    PainterDrawContext *s = self(c);
    const QFontMetrics metrics(s->font_);
    if (width)
        *width = metrics.horizontalAdvance(QString::fromLatin1(text, length));
    if (height)
        *height = metrics.height();
}

}  // namespace velmora
