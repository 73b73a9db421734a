#include "charactercells.h"

// Standard library
#include <algorithm>

// Qt
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QString>

namespace velmora {

namespace {

constexpr int kCharacters = CharacterCells::kLast - CharacterCells::kFirst + 1;
constexpr int kOpaque = 255;

QString CharacterText(int index)
{
    return QString(QLatin1Char(static_cast<char>(CharacterCells::kFirst + index)));
}

// `coverage` of `pen` over `pixel`, as the raster engine blends a glyph.
QRgb Blend(QRgb pixel, QRgb pen, int coverage)
{
    const auto mix = [coverage](int over, int under) {
        return (over * coverage + under * (kOpaque - coverage) + kOpaque / 2) / kOpaque;
    };
    return qRgb(mix(qRed(pen), qRed(pixel)), mix(qGreen(pen), qGreen(pixel)),
                mix(qBlue(pen), qBlue(pixel)));
}

}  // namespace

CharacterCells::CharacterCells(const QFont &font) : font_(font)
{
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(QLatin1Char('0'));
    QString all;
    for (int i = 0; i < kCharacters; ++i)
        all += CharacterText(i);
    // Whole pixels, the same for all, and nothing between them: cells on a grid.
    if (advance < 1 || advance != static_cast<int>(advance) ||
        metrics.horizontalAdvance(all) != advance * kCharacters)
        return;
    advance_ = static_cast<int>(advance);
    const QFontMetrics whole(font);
    ascent_ = whole.ascent();
    height_ = whole.height();
    // Each character alone, with a cell's room on every side, shows where its ink goes.
    QImage probe(3 * advance_, 3 * height_, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < kCharacters; ++i) {
        const QString c = CharacterText(i);
        if (!whole.inFontUcs4(c.front().unicode()) || metrics.horizontalAdvance(c) != advance)
            continue;
        probe.fill(Qt::transparent);
        {
            QPainter painter(&probe);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(QPointF(advance_, height_ + ascent_), c);
        }
        Character &character = characters_[static_cast<std::size_t>(i)];
        character.usable = true;
        for (int y = 0; y < probe.height(); ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(probe.constScanLine(y));
            for (int x = 0; x < probe.width(); ++x) {
                const int coverage = qAlpha(row[x]);
                if (coverage == 0 || (x >= advance_ && x < 2 * advance_ && y >= height_ &&
                                      y < 2 * height_))
                    continue;
                if (y < height_ || y >= 2 * height_)
                    character.usable = false;
                character.spills.push_back({x - advance_, y - height_, coverage});
            }
        }
    }
}

bool CharacterCells::covers(const char *text, int length) const
{
    if (advance_ == 0)
        return false;
    return std::all_of(text, text + length, [this](char c) {
        return c >= kFirst && c <= kLast && characters_[static_cast<std::size_t>(c - kFirst)].usable;
    });
}

const QImage &CharacterCells::cellsFor(QColor pen, QColor background)
{
    for (const Strip &strip : strips_)
        if (strip.pen == pen.rgb() && strip.background == background.rgb())
            return strip.cells;
    QImage cells(kCharacters * advance_, height_, QImage::Format_RGB32);
    cells.fill(background);
    {
        QPainter painter(&cells);
        painter.setFont(font_);
        painter.setPen(pen);
        for (int i = 0; i < kCharacters; ++i) {
            // Only the cell's own pixels: what spills over is blended where the line has it.
            painter.setClipRect(i * advance_, 0, advance_, height_);
            painter.drawText(QPointF(i * advance_, ascent_), CharacterText(i));
        }
    }
    strips_.push_back({pen.rgb(), background.rgb(), std::move(cells)});
    return strips_.back().cells;
}

void CharacterCells::draw(QImage &image, int x, int y, const char *text, int length,
                          QColor pen, QColor background, int right)
{
    const QImage &cells = cellsFor(pen, background);
    right = std::min(right, image.width());
    // The characters that start left of `right`, the last one cut there.
    const int first = x < 0 ? -x / advance_ : 0;
    const int shown = std::min(length, x < right ? (right - x + advance_ - 1) / advance_ : 0);
    const int top = std::max(0, y);
    const int bottom = std::min(image.height(), y + height_);
    uchar *bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int row = top; row < bottom; ++row) {
        auto *line = reinterpret_cast<QRgb *>(bits + row * stride);
        const auto *source = reinterpret_cast<const QRgb *>(cells.constScanLine(row - y));
        for (int i = first; i < shown; ++i) {
            const int left = x + i * advance_;
            const int from = std::max(0, -left);
            const int count = std::min(advance_, right - left) - from;
            const QRgb *cell = source + (text[i] - kFirst) * advance_ + from;
            std::copy(cell, cell + count, line + left + from);
        }
    }
    // The edges that reach into a neighbour's cell, also from just outside what is shown.
    const QRgb ink = pen.rgb();
    for (int i = std::max(0, first - 1); i < std::min(length, shown + 1); ++i) {
        const int left = x + i * advance_;
        for (const Spill &s : characters_[static_cast<std::size_t>(text[i] - kFirst)].spills) {
            const int px = left + s.dx;
            const int py = y + s.row;
            if (px < 0 || px >= right || py < top || py >= bottom)
                continue;
            QRgb &pixel = reinterpret_cast<QRgb *>(bits + py * stride)[px];
            pixel = Blend(pixel, ink, s.coverage);
        }
    }
}

}  // namespace velmora
