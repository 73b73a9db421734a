// The trace lines' font: the card library's font description turned into a fixed-pitch
// QFont, "Terminal" where it exists, otherwise the system's fixed font, sized so that its
// line fits the description's cell height.
#pragma once

#include <QFont>

#include "brondel.h"

namespace velmora {

QFont FrameFont(const FrameFontDescription &description);
// The font for a missing description: the system's fixed font at a cell height of 16.
QFont DefaultFrameFont();

}  // namespace velmora
