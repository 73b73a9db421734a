// The card behind the library, chosen at BQ_Open by BRONDEL_CARD: "driver" (the card's
// device), "ports" (direct port access), or the name of a card back-end that the program
// links (platform/cardbackends.h; the simulated cards "sim" and "sim-ports"). Unset: "driver"
// when the device exists, else the first back-end linked, else "driver".
#pragma once

// Platform
#include "platform/cardbackends.h"

// Standard library
#include <string>

namespace brondel {

// The card the environment chooses: the real card's access (no install, no remove) or a
// linked back-end. Null (with `error` set) for a name nobody knows.
const platform::CardBackend *ChosenCard(std::string &error);

// Installs the chosen card behind the device or port access, with its clock and the system
// version that stands for its access. False with `error` when the card cannot be made.
bool InstallCard(std::string &error);
// Takes the installed card away again (after the worker ended and the port was closed).
void RemoveCard();

}  // namespace brondel
