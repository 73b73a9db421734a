#include "displaycheck.h"

// Standard library
#include <string_view>

namespace velmora {

namespace {

constexpr const char *kWhatToRun =
    "; run it in a desktop session or under xvfb-run, or capture without windows with "
    "velmora-cli (see README.md).";

bool Named(const char *value)
{
    return value != nullptr && *value != '\0';
}

}  // namespace

std::string NoDisplaySentence(const char *qpaPlatform, const char *display,
                              const char *waylandDisplay)
{
    const char *missing = "DISPLAY";
    if (Named(qpaPlatform)) {
        const std::string_view platform(qpaPlatform);
        const bool x11 = platform.substr(0, 3) == "xcb";
        const bool wayland = platform.substr(0, 7) == "wayland";
        if (!x11 && !wayland)
            return {};
        if ((x11 && Named(display)) || (wayland && Named(waylandDisplay)))
            return {};
        if (wayland)
            missing = "WAYLAND_DISPLAY";
    } else if (Named(display) || Named(waylandDisplay)) {
        return {};
    }
    return std::string("velmora: there is no display to open the analyser's windows on (")
        + missing + " is not set)" + kWhatToRun;
}

std::string DisplayFailedSentence(const char *display)
{
    const std::string name = Named(display) ? std::string(display) : std::string();
    return "velmora: the display " + (name.empty() ? std::string("it was given") : "\"" + name + "\"")
        + " could not be opened" + kWhatToRun;
}

}  // namespace velmora
