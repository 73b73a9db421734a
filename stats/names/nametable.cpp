#include "nametable.h"

// Standard library
#include <algorithm>
#include <cstdio>

namespace velmora {

namespace {

constexpr const char *kArrow = " \xE2\x86\x92 ";  // " → "

std::string Hex3(std::uint16_t address)
{
    char text[8];
    std::snprintf(text, sizeof text, "%03X", static_cast<unsigned>(address));
    return text;
}

}  // namespace

std::size_t NameTable::commandCount() const
{
    std::size_t count = 0;
    for (const auto &[unit, list] : commands_)
        count += list.size();
    return count;
}

bool NameTable::addUnit(std::uint16_t address, std::string name)
{
    return units_.emplace(address, std::move(name)).second;
}

bool NameTable::addCommand(std::uint16_t unit, std::optional<std::uint8_t> control,
                           std::vector<std::uint8_t> key, std::string name)
{
    std::vector<Command> &list = commands_[unit];
    for (const Command &c : list) {
        if (c.control == control && c.key == key)
            return false;
    }
    Command command{control, std::move(key), std::move(name)};
    // Before the first entry that loses to it: a shorter key, or the same length without a
    // control while this one has one.
    const auto beats = [&command](const Command &other) {
        if (command.key.size() != other.key.size())
            return command.key.size() > other.key.size();
        return command.control.has_value() && !other.control.has_value();
    };
    list.insert(std::find_if(list.begin(), list.end(), beats), std::move(command));
    return true;
}

const std::string *NameTable::unitName(std::uint16_t address) const
{
    const auto it = units_.find(address);
    return it == units_.end() ? nullptr : &it->second;
}

const std::string *NameTable::commandName(std::uint16_t unit, std::uint8_t control,
                                          const std::uint8_t *data, std::size_t count) const
{
    const auto it = commands_.find(unit);
    if (it == commands_.end())
        return nullptr;
    for (const Command &c : it->second) {
        if (c.key.size() > count || (c.control && *c.control != control))
            continue;
        if (std::equal(c.key.begin(), c.key.end(), data))
            return &c.name;
    }
    return nullptr;
}

FrameNames NamesOfFrame(const NameTable &names, const FrameRecord &record)
{
    FrameNames result;
    if (names.empty())
        return result;
    result.master = names.unitName(record.master);
    result.slave = names.unitName(record.slave);
    const std::size_t count =
        static_cast<std::size_t>(std::clamp(record.dataCount, 0, int(sizeof record.data)));
    result.command = names.commandName(record.slave, record.control, record.data, count);
    return result;
}

std::string FrameNameText(const NameTable &names, const FrameRecord &record)
{
    const FrameNames n = NamesOfFrame(names, record);
    if (!n.any())
        return {};
    std::string text = n.master ? *n.master : Hex3(record.master);
    text += kArrow;
    text += n.slave ? *n.slave : Hex3(record.slave);
    if (n.command) {
        text += ": ";
        text += *n.command;
    }
    return text;
}

std::string UnitLabel(const NameTable &names, std::uint16_t address)
{
    const std::string *name = names.unitName(address);
    return name ? *name : Hex3(address);
}

}  // namespace velmora
