// The bus conditions as the program holds them between the profile and the card.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "brondel.h"

namespace velmora {

// The eight external trigger inputs: the level each one fires on and whether it takes part
// (only exactly 1 enables).
struct ExtTriggerSettings {
    std::array<std::int32_t, 8> Trig{};
    std::array<std::int32_t, 8> Mask{};
};

// The noise frame's fields as stored; -1 means never set. `Point` 0 is "none chosen", 1..12
// the entries of the error point list. `Data9` is kept but never sent.
struct NoiseSettings {
    std::int32_t Doho = -1, Mst = -1, Slv = -1, Ctrl = -1, Size = -1;
    std::array<std::int32_t, 9> Data{-1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::int32_t Point = 0;
};

// The five head marks and every data mark of `frame` set to blank (compare nothing, no
// error).
inline void BlankMarks(FrameRecord &frame)
{
    frame.broadcastMark = frame.masterMark = frame.slaveMark = frame.controlMark =
        frame.sizeMark = BQ_MARK_BLANK;
    std::memset(frame.dataMark, BQ_MARK_BLANK, sizeof frame.dataMark);
}

using EventActionTable = std::array<EventAction, BQ_EVENT_ACTIONS>;
using TriggerTable = std::array<TriggerCondition, BQ_TRIGGER_CONDITIONS>;
using SendFrameTable = std::array<SendFrame, BQ_SEND_FRAMES>;

// The program's copies of the bus conditions for its whole run. The three tables are the
// master copies that the editors change and the default files carry between runs (all zero
// until the start-up tick fills them); the external trigger and noise settings are working
// copies of the profile, read afresh before their dialogs open.
struct ConditionTables {
    TriggerTable triggers{};
    SendFrameTable frames{};
    EventActionTable actions{};
    ExtTriggerSettings extTrigger;
    NoiseSettings noise;
};

}  // namespace velmora
