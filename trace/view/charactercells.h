// The printable ASCII characters of a fixed-pitch font drawn once per pair of colours into
// cells of one advance by one line, so that a trace line (digits, hexadecimal, blanks and
// error marks) is put together by copying cells instead of laying out and drawing its text.
//
// In such a font every character takes a whole number of pixels (the frame font is fully
// hinted) and nothing kerns, so the n-th character's cell starts n advances from the text's
// start, as the text layout places it. What a character's antialiased edge puts beside its
// cell (a pixel column of 'A' or 'T' on a narrow font) is kept as coverage and blended onto
// the neighbours, as drawing the text would. A font for which the grid does not hold
// (proportional, a fractional advance, kerning) gives no cells, nor does a character that is
// missing or reaches above or below its line; the caller draws such text as usual.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <QColor>
#include <QFont>
#include <QImage>

namespace velmora {

class CharacterCells {
public:
    static constexpr char kFirst = 0x20;
    static constexpr char kLast = 0x7E;

    explicit CharacterCells(const QFont &font);

    const QFont &font() const { return font_; }
    int advance() const { return advance_; }
    int height() const { return height_; }
    // True when every character of `text` has a cell.
    bool covers(const char *text, int length) const;

    // Puts the cells of `text`, in `pen` on `background`, into `image` (Format_RGB32) with
    // the text's top left at (x, y), as far as column `right` of the image. `text` must be
    // covered.
    void draw(QImage &image, int x, int y, const char *text, int length, QColor pen,
              QColor background, int right);

private:
    // A pixel of a character's ink outside its cell, relative to the cell's top left.
    struct Spill {
        int dx;
        int row;
        int coverage;  // 1..255
    };
    struct Character {
        bool usable = false;
        std::vector<Spill> spills;
    };
    struct Strip {
        QRgb pen;
        QRgb background;
        QImage cells;  // the characters kFirst..kLast side by side
    };
    const QImage &cellsFor(QColor pen, QColor background);

    QFont font_;
    int advance_ = 0;
    int ascent_ = 0;
    int height_ = 0;
    std::array<Character, kLast - kFirst + 1> characters_{};
    std::vector<Strip> strips_;  // one per colour pair drawn so far (a few)
};

}  // namespace velmora
