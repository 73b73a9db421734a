#include "configsettings.h"

// Standard library
#include <cstdio>

#include "lenientnumber.h"
#include "profilekeys.h"

namespace velmora {

namespace key = profilekey::config;

std::string LimitNumberText(const std::string &text)
{
    return text.size() > 99 ? text.substr(0, 99) : text;
}

ConfigSettings ConfigSettings::read(const ProfileAccess &profile)
{
    auto text = [&](const char *name, const char *def) {
        return LimitNumberText(profile.readString(key::Section, name, def));
    };
    ConfigSettings s;
    s.TMode = ReadSignedNumber(text(key::TraceMode, "0"), 0);
    s.Mode = ReadSignedNumber(text(key::BusMode, "1"), 0);
    s.MaxSize = ReadUnsignedNumber(text(key::MaxSize, "2000"), 0);
    s.IoAdr = static_cast<std::uint16_t>(ReadUnsignedNumber(text(key::IoAddress, "260"), 16));
    return s;
}

void ConfigSettings::write(ProfileAccess &profile) const
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d", TMode);
    profile.writeString(key::Section, key::TraceMode, buffer);
    std::snprintf(buffer, sizeof buffer, "%d", Mode);
    profile.writeString(key::Section, key::BusMode, buffer);
    // MaxSize is accepted only up to 30720 here, so "%d" of it is its plain value.
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<std::int32_t>(MaxSize));
    profile.writeString(key::Section, key::MaxSize, buffer);
    std::snprintf(buffer, sizeof buffer, "%03X", static_cast<unsigned>(IoAdr));
    profile.writeString(key::Section, key::IoAddress, buffer);
}

std::int32_t ConfigSettings::traceCapacity(std::uint32_t kbytes)
{
    return static_cast<std::int32_t>((kbytes * 1024u + (kRecordSize - 1)) / kRecordSize);
}

}  // namespace velmora
