// The macro window's virtual keys: the number of each button and the key number the engine
// gets for it (0..9 the digits, 10..18 F1 to F9, 19 up, 20 down, 21 left, 22 right).
#pragma once

#include <array>
#include <cstdint>

#include "ostrik.h"

namespace velmora {

struct VirtualKeyButton {
    int buttonId;
    std::int32_t key;
};

inline constexpr std::array<VirtualKeyButton, 23> kVirtualKeyButtons = {{
    {1011, 0}, {1008, 1}, {1009, 2}, {1010, 3}, {1005, 4}, {1006, 5}, {1007, 6}, {1002, 7},
    {1003, 8}, {1004, 9}, {1022, 10}, {1023, 11}, {1024, 12}, {1025, 13}, {1026, 14},
    {1027, 15}, {1028, 16}, {1029, 17}, {1030, 18}, {1018, OSTRIK_KEY_UP},
    {1021, OSTRIK_KEY_DOWN}, {1019, OSTRIK_KEY_LEFT}, {1020, OSTRIK_KEY_RIGHT},
}};

}  // namespace velmora
