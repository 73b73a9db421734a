#include "conditionprofile.h"

// Standard library
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "lenientnumber.h"
#include "profilekeys.h"

namespace velmora {

namespace {

namespace trigger = profilekey::exttrigger;
namespace noise = profilekey::noise;
namespace action = profilekey::eventaction;
static_assert(std::size(action::Sections) == BQ_EVENT_ACTIONS);

std::string Numbered(const char *format, int n)
{
    char key[16];
    std::snprintf(key, sizeof key, format, n);
    return key;
}

std::string Decimal(std::int32_t value)
{
    return std::to_string(value);
}

std::int32_t ReadInt(const ProfileAccess &profile, const char *section, const std::string &key,
                     std::int32_t defaultValue)
{
    return ReadSignedNumber(profile.readString(section, key, Decimal(defaultValue)), 10);
}

// The noise entries in their stored order: Doho, Mst, Slv, Ctrl, Size, Data1 ... Data9, Point.
template <class Visit>
void ForEachNoiseEntry(NoiseSettings &s, Visit visit)
{
    visit(noise::Broadcast, s.Doho, -1);
    visit(noise::Master, s.Mst, -1);
    visit(noise::Slave, s.Slv, -1);
    visit(noise::Control, s.Ctrl, -1);
    visit(noise::Size, s.Size, -1);
    for (int i = 0; i < 9; ++i)
        visit(Numbered(noise::Data, i + 1), s.Data[static_cast<std::size_t>(i)], -1);
    visit(noise::Point, s.Point, 0);
}

}  // namespace

ExtTriggerSettings LoadExtTrigger(const ProfileAccess &profile)
{
    ExtTriggerSettings s;
    for (int n = 0; n < 8; ++n) {
        const auto i = static_cast<std::size_t>(n);
        s.Trig[i] = ReadInt(profile, trigger::Section, Numbered(trigger::Level, n), n == 0 ? 1 : 0);
        s.Mask[i] = ReadInt(profile, trigger::Section, Numbered(trigger::Mask, n), 0);
    }
    return s;
}

void SaveExtTrigger(ProfileAccess &profile, const ExtTriggerSettings &s)
{
    for (int n = 0; n < 8; ++n) {
        const auto i = static_cast<std::size_t>(n);
        profile.writeString(trigger::Section, Numbered(trigger::Level, n), Decimal(s.Trig[i]));
        profile.writeString(trigger::Section, Numbered(trigger::Mask, n), Decimal(s.Mask[i]));
    }
}

void SaveNoiseSettings(ProfileAccess &profile, const NoiseSettings &settings)
{
    NoiseSettings s = settings;
    ForEachNoiseEntry(s, [&](const std::string &key, std::int32_t &value, std::int32_t) {
        profile.writeString(noise::Section, key, Decimal(value));
    });
}

NoiseSettings LoadNoiseSettings(const ProfileAccess &profile)
{
    NoiseSettings s;
    ForEachNoiseEntry(s, [&](const std::string &key, std::int32_t &value, std::int32_t def) {
        value = ReadInt(profile, noise::Section, key, def);
    });
    return s;
}

EventActionTable LoadEventActions(const ProfileAccess &profile)
{
    EventActionTable table{};
    for (int i = 0; i < BQ_EVENT_ACTIONS; ++i) {
        const char *section = action::Sections[i];
        EventAction &a = table[static_cast<std::size_t>(i)];
        a.enable = ReadInt(profile, section, action::Enable, i == BQ_ACTION_MONITOR_START ? 1 : 0);
        a.condition = ReadInt(profile, section, action::Condition, BQ_CONDITION_OR);
        // The events are kept as text and read with the automatic base ("0x0A" is 10).
        for (int k = 0; k < BQ_EVENT_SLOTS; ++k) {
            const std::string event = profile.readString(section, Numbered(action::Event, k), "-1");
            a.event[k] = ReadSignedNumber(event, 0);
        }
    }
    return table;
}

void SaveEventActions(ProfileAccess &profile, const EventActionTable &actions)
{
    for (int i = 0; i < BQ_EVENT_ACTIONS; ++i) {
        const char *section = action::Sections[i];
        const EventAction &a = actions[static_cast<std::size_t>(i)];
        profile.writeString(section, action::Enable, Decimal(a.enable));
        profile.writeString(section, action::Condition, Decimal(a.condition));
        for (int k = 0; k < BQ_EVENT_SLOTS; ++k)
            profile.writeString(section, Numbered(action::Event, k), Decimal(a.event[k]));
    }
}

TriggerTable StartTriggerTable()
{
    TriggerTable table;
    std::memset(table.data(), 0, sizeof table);
    for (TriggerCondition &c : table) {
        c.frame.control = 0x0F;
        BlankMarks(c.frame);
    }
    return table;
}

SendFrameTable StartSendFrameTable()
{
    SendFrameTable table;
    std::memset(table.data(), 0, sizeof table);
    for (SendFrame &f : table)
        f.intervalMs = 100;
    return table;
}

}  // namespace velmora
