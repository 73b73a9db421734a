// The card behind the library, chosen at BQ_Open by BRONDEL_CARD: "sim" (the simulated card
// behind the driver path), "sim-ports" (the simulated card behind direct port access at its
// own base 260h), "driver" (/dev/qrellis0) or "ports" (direct port access). Unset: "driver"
// when /dev/qrellis0 exists, else "sim".
#pragma once

// Standard library
#include <string>

namespace cardsim {
class SimCard;
}

namespace brondel {

enum class CardChoice { Sim, SimPorts, Driver, Ports };

// The choice the environment makes; false (with `error` set) for an unknown value.
bool ChosenCard(CardChoice &choice, std::string &error);

// Installs the chosen card: creates the simulated card from its options (BRONDEL_SCENARIO
// and the others of cardsim) and puts it behind the device or port access, and sets the
// system version that stands for the access. False with `error` ("FILE:LINE: message" for a
// scenario that does not load) when the card cannot be made.
bool InstallCard(std::string &error);
// Takes the simulated card away again (after the worker ended and the port was closed).
void RemoveCard();

// The simulated card in use, or null: lets tests that link the library's core inspect the
// simulated bus. Not exported from libbrondel.so.
cardsim::SimCard *ActiveSimCard();

}  // namespace brondel
