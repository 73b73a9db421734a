#include "versiontexts.h"

// Standard library
#include <cstdio>

namespace velmora {

VersionTexts FormatVersionTexts(const CardVersions &v)
{
    char buffer[100];
    VersionTexts t;
    std::snprintf(buffer, sizeof buffer, "Korvex H/W Version %01X.%02X", v.hardwareMajor,
                  v.hardwareMinor);
    t.hardware = buffer;
    std::snprintf(buffer, sizeof buffer, "Korvex DLL Version %2d.%d", v.libraryMajor,
                  v.libraryMinor);
    t.library = buffer;
    if (v.driverPresent) {
        std::snprintf(buffer, sizeof buffer, "Korvex Driver Version %2d.%d", v.driverMajor,
                      v.driverMinor);
        t.driver = buffer;
    } else {
        t.driver = "Korvex have not Driver";
    }
    return t;
}

}  // namespace velmora
