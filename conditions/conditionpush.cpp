#include "conditionpush.h"

// Standard library
#include <cstring>

namespace velmora {

void PushExtTrigger(const CardLink &card, const ExtTriggerSettings &s)
{
    const CardFunctions &f = *card.functions;
    for (int n = 0; n < 8; ++n)
        f.SetTrigger(card.CardHandle, n, s.Trig[static_cast<std::size_t>(n)]);
    for (int n = 0; n < 8; ++n) {
        if (s.Mask[static_cast<std::size_t>(n)] == 1)
            f.EnableTrigger(card.CardHandle, n);
        else
            f.DisableTrigger(card.CardHandle, n);
    }
}

FrameRecord BuildNoiseFrame(const NoiseSettings &s)
{
    FrameRecord frame;
    std::memset(&frame, 0, sizeof frame);
    BlankMarks(frame);
    frame.broadcast = static_cast<std::uint8_t>(s.Doho);
    frame.master = static_cast<std::uint16_t>(s.Mst);
    frame.slave = static_cast<std::uint16_t>(s.Slv);
    frame.control = static_cast<std::uint8_t>(s.Ctrl);
    frame.size = static_cast<std::uint8_t>(s.Size);
    for (int i = 0; i < 8; ++i)
        frame.data[i] = static_cast<std::uint8_t>(s.Data[static_cast<std::size_t>(i)]);
    // The mark sits on the field before the chosen one; the library turns it back into the
    // error point number when the noise action fires.
    switch (s.Point) {
    case 1: frame.masterMark = BQ_MARK_ERROR_POINT; break;
    case 2: frame.slaveMark = BQ_MARK_ERROR_POINT; break;
    case 3: frame.controlMark = BQ_MARK_ERROR_POINT; break;
    case 4: frame.sizeMark = BQ_MARK_ERROR_POINT; break;
    default:
        if (s.Point >= 5 && s.Point <= 13)
            frame.dataMark[s.Point - 5] = BQ_MARK_ERROR_POINT;
        break;
    }
    return frame;
}

void PushNoiseFrame(const CardLink &card, const NoiseSettings &settings)
{
    if (settings.Point == 0)
        return;
    const FrameRecord frame = BuildNoiseFrame(settings);
    card.functions->SetError(card.CardHandle, &frame, 0);
}

void PushEventActionTable(const CardLink &card, const EventActionTable &actions)
{
    for (int i = 0; i < BQ_EVENT_ACTIONS; ++i)
        card.functions->SetEventAction(card.CardHandle, i, &actions[static_cast<std::size_t>(i)]);
}

void PushTriggerTable(const CardLink &card, const TriggerTable &table)
{
    for (int i = 0; i < BQ_TRIGGER_CONDITIONS; ++i)
        card.functions->SetTrigCondition(card.CardHandle, i, &table[static_cast<std::size_t>(i)]);
}

void PushSendFrameTable(const CardLink &card, const SendFrameTable &table)
{
    for (int i = 0; i < BQ_SEND_FRAMES; ++i)
        card.functions->SetSendFrame(card.CardHandle, i, &table[static_cast<std::size_t>(i)]);
}

}  // namespace velmora
