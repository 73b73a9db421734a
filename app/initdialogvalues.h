// What the initialization dialog shows for the start-up settings and how it reads its
// controls back. The dialog widget only sets and reads the controls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "configsettings.h"

namespace velmora {

struct InitDialogControls {
    bool overWrite = false;  // radio 1006 checked, else 1005 "Memory Full"
    int modeButton = 1;      // which of the radios "0", "1", "2" (1001..1003) is checked
    std::string sizeText;    // edit box 1004
    std::string ioText;      // edit box 1007
};

// The controls for the settings: an unknown trace mode shows "Memory Full", an unknown card
// mode the radio "0"; the size as "%ld" and the I/O address as "%03X".
InitDialogControls ControlsForSettings(const ConfigSettings &settings);

// The settings as read back from the controls: the size with automatic base, the I/O address
// hexadecimal with its low 16 bits kept, each from at most 99 characters.
ConfigSettings SettingsFromControls(const InitDialogControls &controls);

// Whether the I/O address row (its label, box and unit) stays visible: only for direct port access,
// which the system version stands for (version 4.0 of the 9x family), or when the version
// query failed.
struct ReportedSystemVersion {
    int major = 0;
    int minor = 0;
    bool family9x = false;
};
bool IoAddressRowVisible(const std::optional<ReportedSystemVersion> &version);

// The card selection of the dialog: which card opens, and for the logic card the logic
// analyser's waveform.
struct CardSelection {
    std::string card;  // a card name of IsKnownCard
    std::string wave;  // the logic card's waveform file ("-": standard input)
};
struct CardSelectionEntry {
    const char *card;
    const char *caption;
};
// The cards to choose from, with their captions, in the dialog's order.
const std::vector<CardSelectionEntry> &CardSelectionEntries();
// The entry of `card`; the first when it is none of them.
std::size_t CardSelectionIndex(const std::string &card);

// The system version that stands for the card's access: 4.0 of the 9x family for direct
// port access ("sim-ports", "ports"), a later system for the driver path.
ReportedSystemVersion SystemVersionForCard(const std::string &card);

// The rows that follow the card chosen in the dialog: the waveform row is the logic card's;
// the I/O address row stays visible as IoAddressRowVisible says for the system version that
// stands for the card (SystemVersionForCard). The card the dialog opened with keeps the row
// as it opened, `startIoAddressRow`, which the program's own system version decided.
struct CardRows {
    bool waveRowEnabled = false;
    bool ioAddressRowVisible = false;
};
CardRows RowsForCard(const std::string &card, const std::string &startCard,
                     bool startIoAddressRow);

}  // namespace velmora
