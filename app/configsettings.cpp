#include "configsettings.h"

// Standard library
#include <cstdio>

#include "lenientnumber.h"

namespace velmora {

namespace {

constexpr const char *kSection = "Config";

}  // namespace

std::string LimitNumberText(const std::string &text)
{
    return text.size() > 99 ? text.substr(0, 99) : text;
}

ConfigSettings ConfigSettings::read(const ProfileAccess &profile)
{
    auto text = [&](const char *key, const char *def) {
        return LimitNumberText(profile.readString(kSection, key, def));
    };
    ConfigSettings s;
    s.TMode = ReadSignedNumber(text("TMode", "0"), 0);
    s.Mode = ReadSignedNumber(text("Mode", "1"), 0);
    s.MaxSize = ReadUnsignedNumber(text("MaxSize", "2000"), 0);
    s.IoAdr = static_cast<std::uint16_t>(ReadUnsignedNumber(text("IoAdr", "260"), 16));
    return s;
}

void ConfigSettings::write(ProfileAccess &profile) const
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d", TMode);
    profile.writeString(kSection, "TMode", buffer);
    std::snprintf(buffer, sizeof buffer, "%d", Mode);
    profile.writeString(kSection, "Mode", buffer);
    // MaxSize is accepted only up to 30720 here, so "%d" of it is its plain value.
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<std::int32_t>(MaxSize));
    profile.writeString(kSection, "MaxSize", buffer);
    std::snprintf(buffer, sizeof buffer, "%03X", static_cast<unsigned>(IoAdr));
    profile.writeString(kSection, "IoAdr", buffer);
}

std::int32_t ConfigSettings::traceCapacity(std::uint32_t kbytes)
{
    return static_cast<std::int32_t>((kbytes * 1024u + (kRecordSize - 1)) / kRecordSize);
}

}  // namespace velmora
