// Handing the bus conditions to the open card. The library's answers are not looked at: a
// refusal leaves the card's previous value, which the next push replaces.
#pragma once

#include "cardlink.h"
#include "conditiontables.h"

namespace velmora {

// Levels of inputs 0..7, then each input enabled when its mask is exactly 1, else disabled.
void PushExtTrigger(const CardLink &card, const ExtTriggerSettings &settings);

// The noise frame of `settings`: every mark blank, the fields from the low bits of the stored
// values (Data1..Data8), and an "E" on the field just before the chosen error point.
FrameRecord BuildNoiseFrame(const NoiseSettings &settings);
// Nothing with `Point` 0; otherwise the noise frame, armed on the next Monitor Start.
void PushNoiseFrame(const CardLink &card, const NoiseSettings &settings);

void PushEventActionTable(const CardLink &card, const EventActionTable &actions);
void PushTriggerTable(const CardLink &card, const TriggerTable &table);
void PushSendFrameTable(const CardLink &card, const SendFrameTable &table);

}  // namespace velmora
