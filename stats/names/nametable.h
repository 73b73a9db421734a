// Names of the units on the bus and of the commands sent to them, as a names file gives them
// (docs/names.md): a unit by its 12-bit address, a command of a unit by the first data bytes
// of the frames sent to it, optionally for one control value only. The names are shown beside
// a frame's text and never change the frame, its text or any saved trace.
#pragma once

// Standard library
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// Card library
#include "brondel.h"

namespace velmora {

class NameTable {
public:
    bool empty() const { return units_.empty() && commands_.empty(); }
    std::size_t unitCount() const { return units_.size(); }
    std::size_t commandCount() const;

    // False (and nothing changes) when the unit has a name already.
    bool addUnit(std::uint16_t address, std::string name);
    // `key` holds at least one byte. False (and nothing changes) when the unit has a command
    // with the same bytes and the same control (or the same lack of one).
    bool addCommand(std::uint16_t unit, std::optional<std::uint8_t> control,
                    std::vector<std::uint8_t> key, std::string name);

    // Null when the unit has no name.
    const std::string *unitName(std::uint16_t address) const;
    // The name of the command of `unit` whose bytes begin `data` (count bytes): the longest
    // such key wins, and of two with the same bytes the one for `control`. Null for none.
    const std::string *commandName(std::uint16_t unit, std::uint8_t control,
                                   const std::uint8_t *data, std::size_t count) const;

private:
    struct Command {
        std::optional<std::uint8_t> control;
        std::vector<std::uint8_t> key;
        std::string name;
    };

    std::unordered_map<std::uint16_t, std::string> units_;
    // Per unit, longest key first, and of equal keys the one with a control first, so the
    // first entry that matches is the one that wins.
    std::unordered_map<std::uint16_t, std::vector<Command>> commands_;
};

// The names a frame gets: its master, its slave, the command sent (each null when unnamed).
struct FrameNames {
    const std::string *master = nullptr;
    const std::string *slave = nullptr;
    const std::string *command = nullptr;

    bool any() const { return master || slave || command; }
};

// Looked up from the values as captured, error marks or not; only the first dataCount bytes
// count.
FrameNames NamesOfFrame(const NameTable &names, const FrameRecord &record);

// "Master → Slave: Command" with an unnamed unit as its address ("%03X") and no ": Command"
// when the command is unnamed; empty when nothing of the frame is named.
std::string FrameNameText(const NameTable &names, const FrameRecord &record);

// "Name" of a unit, or its address as "%03X" when it has none.
std::string UnitLabel(const NameTable &names, std::uint16_t address);

}  // namespace velmora
