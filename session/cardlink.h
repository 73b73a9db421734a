// The open card as the windows reach it: the bound operations of the card library and
// `CardHandle`, the session from BQ_Open (null while no card is open).
#pragma once

#include "cardfunctions.h"

namespace velmora {

struct CardLink {
    const CardFunctions *functions = nullptr;
    CardSession *CardHandle = nullptr;
    // A card that only listens (a recorded bus): why it sends no frame and arms no noise, for
    // the windows to say when they refuse to; null for a card that sends.
    const char *sendRefusal = nullptr;

    bool isOpen() const { return functions != nullptr && CardHandle != nullptr; }
};

}  // namespace velmora
