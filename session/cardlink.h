// The open card as the windows reach it: the bound operations of the card library and
// `CardHandle`, the session from BQ_Open (null while no card is open).
#pragma once

#include "cardfunctions.h"

namespace velmora {

struct CardLink {
    const CardFunctions *functions = nullptr;
    CardSession *CardHandle = nullptr;

    bool isOpen() const { return functions != nullptr && CardHandle != nullptr; }
};

}  // namespace velmora
