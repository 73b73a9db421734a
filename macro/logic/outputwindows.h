// The four output windows: their captions, the numbers of their text boxes, the macro
// window's buttons that show them, and where they open, relative to the macro window's
// bottom-left corner, so that the four stay readable when all are open.
#pragma once

#include <array>

namespace velmora {

enum class OutputWindowKind { Message = 0, Error = 1, Teiki = 2, Key = 3 };
inline constexpr int kOutputWindowCount = 4;

struct OutputWindowTraits {
    OutputWindowKind kind;
    const char *caption;
    int textBoxId;
    int showButtonId;  // in the macro window
    int offsetX, offsetY;
};

inline constexpr std::array<OutputWindowTraits, kOutputWindowCount> kOutputWindows = {{
    {OutputWindowKind::Message, "Message Window", 1145, 1017, 0, 0},
    {OutputWindowKind::Error, "Error Window", 1146, 1031, 20, 10},
    {OutputWindowKind::Teiki, "Teiki Window", 1151, 1032, 40, 20},
    {OutputWindowKind::Key, "Key Window", 1152, 1033, 60, 30},
}};

inline const OutputWindowTraits &TraitsOf(OutputWindowKind kind)
{
    return kOutputWindows[static_cast<int>(kind)];
}

}  // namespace velmora
