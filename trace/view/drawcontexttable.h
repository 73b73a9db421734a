// The card library's drawing table (DrawContext) filled from the static operations of one of
// our drawing classes, each entry by its name; the table's context is the object itself. A
// class befriends DrawContextOf when its operations are private.
#pragma once

#include "brondel.h"

namespace velmora {

template <class Target>
DrawContext DrawContextOf(Target *target)
{
    return DrawContext{.context = target,
                       .setBackgroundMode = &Target::setBackgroundMode,
                       .setBackgroundColor = &Target::setBackgroundColor,
                       .setTextColor = &Target::setTextColor,
                       .setMapMode = &Target::setMapMode,
                       .selectFont = &Target::selectFont,
                       .drawText = &Target::drawText,
                       .measureText = &Target::measureText};
}

}  // namespace velmora
