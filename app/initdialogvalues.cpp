#include "initdialogvalues.h"

#include "wavechoice.h"

// Standard library
#include <cstdio>

#include "lenientnumber.h"
#include "programoptions.h"

namespace velmora {

InitDialogControls ControlsForSettings(const ConfigSettings &settings)
{
    InitDialogControls c;
    c.overWrite = settings.TMode == 1;
    c.modeButton = (settings.Mode == 2 || settings.Mode == 1) ? settings.Mode : 0;
    char buffer[32];
    // "%ld" of a 32-bit long: a stored size above 0x7FFFFFFF shows as negative.
    std::snprintf(buffer, sizeof buffer, "%ld",
                  static_cast<long>(static_cast<std::int32_t>(settings.MaxSize)));
    c.sizeText = buffer;
    std::snprintf(buffer, sizeof buffer, "%03X", static_cast<unsigned>(settings.IoAdr));
    c.ioText = buffer;
    return c;
}

ConfigSettings SettingsFromControls(const InitDialogControls &controls)
{
    ConfigSettings s;
    s.TMode = controls.overWrite ? 1 : 0;
    s.Mode = controls.modeButton == 2 ? 2 : controls.modeButton == 1 ? 1 : 0;
    s.MaxSize = ReadUnsignedNumber(LimitNumberText(controls.sizeText), 0);
    s.IoAdr = static_cast<std::uint16_t>(ReadUnsignedNumber(LimitNumberText(controls.ioText), 16));
    return s;
}

bool IoAddressRowVisible(const std::optional<ReportedSystemVersion> &version)
{
    if (!version)
        return true;
    return version->family9x && version->major == 4 && version->minor == 0;
}

ReportedSystemVersion SystemVersionForCard(const std::string &card)
{
    return UsesDirectPorts(card) ? ReportedSystemVersion{4, 0, true}
                                 : ReportedSystemVersion{5, 1, false};
}

CardRows RowsForCard(const std::string &card, const std::string &startCard,
                     bool startIoAddressRow)
{
    CardRows rows;
    rows.waveRowEnabled = card == kLogicCard;
    rows.ioAddressRowVisible =
        card == startCard ? startIoAddressRow : IoAddressRowVisible(SystemVersionForCard(card));
    return rows;
}

const std::vector<CardSelectionEntry> &CardSelectionEntries()
{
    static const std::vector<CardSelectionEntry> kEntries = {
        {"driver", "Korvex card"},
        {"ports", "Korvex card, direct ports"},
        {"sim", "Simulated card"},
        {"sim-ports", "Simulated card, direct ports"},
        {kLogicCard, "Logic analyser file"},
    };
    return kEntries;
}

std::size_t CardSelectionIndex(const std::string &card)
{
    const std::vector<CardSelectionEntry> &entries = CardSelectionEntries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (card == entries[i].card)
            return i;
    return 0;
}

}  // namespace velmora
