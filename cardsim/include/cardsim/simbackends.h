// The simulated card's back-ends for the card library, "sim" (behind the driver's device
// requests) and "sim-ports" (behind direct port access at the card's own base), in a table
// that registers itself with the platform layer: a program that links the target
// velmora_card_backends can open the simulated card through BRONDEL_CARD, with the options
// of SimOptions::fromEnvironment (BRONDEL_SCENARIO and the others).
#pragma once

// Platform
#include "platform/cardbackends.h"

namespace cardsim {

class SimCard;
struct SimOptions;

// The clock and the wait for the next field that the back-ends hand the card library with a
// card made with `options`: for a program that puts the simulated card behind a seam of its
// own (a benchmark that watches the card's ports). One card at a time.
platform::CardClock SimCardClock(SimCard &card, const SimOptions &options);

// The simulated card installed by one of the back-ends, or null: lets tests and benchmarks
// inspect the simulated bus behind an open card.
SimCard *ActiveSimCard();

}  // namespace cardsim
