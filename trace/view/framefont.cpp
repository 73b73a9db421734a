#include "framefont.h"

// Standard library
#include <map>
#include <string>
#include <tuple>

// Qt
#include <QFontDatabase>
#include <QFontMetrics>

namespace velmora {

namespace {

QFont makeFont(const std::string &face, int cellHeight, bool fixedPitch)
{
    QFont font;
    if (!face.empty() && QFontDatabase::hasFamily(QString::fromStdString(face)))
        font = QFont(QString::fromStdString(face));
    else
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFixedPitch(fixedPitch);
    font.setStyleHint(QFont::TypeWriter);
    // The lines are a grid of character cells, as on a terminal: full hinting puts every
    // character on whole pixels, so a character column stands at a whole number of advances
    // (where the header line puts its captions) and a line can be put together from cells.
    font.setHintingPreference(QFont::PreferFullHinting);
    // The description's height is the whole character cell; take the largest pixel size
    // whose line still fits into it.
    const int cell = cellHeight > 0 ? cellHeight : 16;
    for (int size = cell; size > 4; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).height() <= cell)
            break;
    }
    return font;
}

}  // namespace

QFont FrameFont(const FrameFontDescription &d)
{
    // The library keeps one description for its whole run; the font is made once per kind.
    using Key = std::tuple<std::string, int, bool>;
    static std::map<Key, QFont> cache;
    Key key{d.face ? d.face : "", d.cellHeight, d.fixedPitch != 0};
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, makeFont(std::get<0>(key), d.cellHeight, d.fixedPitch != 0)).first;
    return it->second;
}

QFont DefaultFrameFont()
{
    static const FrameFontDescription d{"Terminal", 16, 0, 1};
    return FrameFont(d);
}

}  // namespace velmora
