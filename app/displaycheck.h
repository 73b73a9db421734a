// Whether the analyser has a display to open its windows on. Without one Qt's platform plugin
// aborts the program with a page about plugins; the program says instead in one sentence what
// is missing and what to run.
#pragma once

#include <string>

namespace velmora {

// The exit status of a start without a display.
inline constexpr int kNoDisplayStatus = 3;

// Before Qt starts: the sentence to print when the platform Qt will use needs a display and
// none is named (the values of QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY, null when
// unset), else empty. A platform that needs none (offscreen, vnc) is left to Qt.
std::string NoDisplaySentence(const char *qpaPlatform, const char *display,
                              const char *waylandDisplay);

// When Qt could not open the display it was given (DISPLAY, null when unset).
std::string DisplayFailedSentence(const char *display);

}  // namespace velmora
