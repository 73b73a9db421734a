#include "settingsdialoglogic.h"

#include "editortext.h"

namespace velmora {

namespace {

std::string NoiseText(std::int32_t value, int digits)
{
    if (value == -1)
        return std::string(static_cast<std::size_t>(digits), '0');
    return HexText(static_cast<std::uint32_t>(value), digits);
}

std::int32_t ReadNoiseText(const std::string &text)
{
    return static_cast<std::int32_t>(ReadHexText(text, kNoiseTextChars, 32));
}

}  // namespace

const std::array<const char *, kErrorPointEntryCount> kErrorPointEntries = {
    "Slave Address", "Control Bit",  "Size",         "Data byte 1",
    "Data byte 2",   "Data byte 3",  "Data byte 4",  "Data byte 5",
    "Data byte 6",   "Data byte 7",  "Data byte 8",  "Data byte 9"};

ExtTriggerControls ExtTriggerControlsFromSettings(const ExtTriggerSettings &s)
{
    ExtTriggerControls controls;
    for (std::size_t n = 0; n < 8; ++n) {
        controls.trigger[n] = s.Trig[n] != 0;
        controls.mask[n] = s.Mask[n] != 0;
    }
    return controls;
}

void StoreExtTriggerControls(const ExtTriggerControls &controls, ExtTriggerSettings &s)
{
    for (std::size_t n = 0; n < 8; ++n) {
        s.Trig[n] = controls.trigger[n] ? 1 : 0;
        s.Mask[n] = controls.mask[n] ? 1 : 0;
    }
}

NoiseDialogControls NoiseControlsFromSettings(NoiseSettings &s)
{
    NoiseDialogControls controls;
    controls.slave = NoiseText(s.Slv, 3);
    controls.master = NoiseText(s.Mst, 3);
    controls.size = NoiseText(s.Size, 2);
    for (std::size_t i = 0; i < 8; ++i)
        controls.data[i] = NoiseText(s.Data[i], 2);
    controls.broadcast = NoiseText(s.Doho, 1);
    controls.control = NoiseText(s.Ctrl, 1);
    if (s.Point == 0)
        s.Point = 1;
    // A point beyond the list (only an edited profile holds one) selects nothing.
    controls.errorPoint = s.Point >= 1 && s.Point <= kErrorPointEntryCount ? s.Point - 1 : -1;
    return controls;
}

void StoreNoiseControls(const NoiseDialogControls &controls, NoiseSettings &s)
{
    s.Slv = ReadNoiseText(controls.slave);
    s.Size = ReadNoiseText(controls.size);
    s.Mst = ReadNoiseText(controls.master);
    s.Doho = ReadNoiseText(controls.broadcast);
    for (std::size_t i = 0; i < 8; ++i)
        s.Data[i] = ReadNoiseText(controls.data[i]);
    s.Ctrl = ReadNoiseText(controls.control);
    s.Point = controls.errorPoint < 0 ? 0 : controls.errorPoint + 1;
}

}  // namespace velmora
