// What the external trigger dialog and the noise dialog ("Event N") show and store.
#pragma once

#include <array>
#include <string>

#include "conditiontables.h"

namespace velmora {

// External trigger: box n of each row (1..8) is entry n - 1 of `Trig` / `Mask`.
struct ExtTriggerControls {
    std::array<bool, 8> trigger{};
    std::array<bool, 8> mask{};
};

// A stored value other than 0 shows a checked box.
ExtTriggerControls ExtTriggerControlsFromSettings(const ExtTriggerSettings &settings);
// Each value becomes its box's check state, 0 or 1.
void StoreExtTriggerControls(const ExtTriggerControls &controls, ExtTriggerSettings &settings);

inline constexpr int kErrorPointEntryCount = 12;
// The "Error Point" list in order; `Point` - 1 is the selected entry.
extern const std::array<const char *, kErrorPointEntryCount> kErrorPointEntries;

struct NoiseDialogControls {
    std::string broadcast, master, slave, control, size;
    std::array<std::string, 8> data;  // "Data(hex)" boxes 1..8, left to right
    int errorPoint = -1;              // the selected list entry, -1 none
};

// The controls that show `settings`: "%03X" (master, slave), "%02X" (size, data), "%1X"
// (broadcast, control), and "000", "00", "0" for a value of -1 (never set). A `Point` of 0
// is first set to 1, so "Slave Address" is selected.
NoiseDialogControls NoiseControlsFromSettings(NoiseSettings &settings);
// Every box (first 99 characters) read as hexadecimal into the 32-bit value; `Point` is the
// selected entry + 1, so 0 when none is selected. `Data9` is kept.
void StoreNoiseControls(const NoiseDialogControls &controls, NoiseSettings &settings);

}  // namespace velmora
