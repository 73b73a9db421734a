// The card library's drawing interface (DrawContext) on a QPainter: background mode and
// colours, the text mapping mode, the library's font and text output, as BQ_DrawFrameText
// uses them. Lives on the stack for one paint pass.
#pragma once

#include <QColor>
#include <QFont>

#include "brondel.h"
#include "drawcontexttable.h"

class QPainter;

namespace velmora {

class PainterDrawContext {
public:
    // `ownFont` is the font the context starts with (a selectFont(NULL) returns to it).
    PainterDrawContext(QPainter &painter, const QFont &ownFont);

    DrawContext *context() { return &context_; }

    // Windows colour reference 0x00BBGGRR.
    static QColor colorOf(std::uint32_t colorRef);

    const QColor &textColor() const { return text_; }
    const QColor &backgroundColor() const { return background_; }
    bool opaque() const { return opaque_; }
    // The font made from the last description the library selected, null while it selected none.
    const QFont *libraryFont() const { return hasLibraryFont_ ? &libraryFont_ : nullptr; }

private:
    template <class Target>
    friend DrawContext DrawContextOf(Target *target);

    static PainterDrawContext *self(void *c) { return static_cast<PainterDrawContext *>(c); }
    static void setBackgroundMode(void *c, std::int32_t mode);
    static void setBackgroundColor(void *c, std::uint32_t color);
    static void setTextColor(void *c, std::uint32_t color);
    static std::int32_t setMapMode(void *c, std::int32_t mode);
    static const FrameFontDescription *selectFont(void *c, const FrameFontDescription *font);
    static void drawText(void *c, std::int32_t x, std::int32_t y, const char *text,
                         std::int32_t length);
    static void measureText(void *c, const char *text, std::int32_t length, std::int32_t *width,
                            std::int32_t *height);

    QPainter &painter_;
    QFont ownFont_;
    QFont font_;
    QFont libraryFont_;
    bool hasLibraryFont_ = false;
    const FrameFontDescription *selected_ = nullptr;
    QColor text_{Qt::black};
    QColor background_{Qt::white};
    bool opaque_ = true;
    std::int32_t mapMode_ = BQ_MAPMODE_TEXT;
    DrawContext context_;
};

}  // namespace velmora
