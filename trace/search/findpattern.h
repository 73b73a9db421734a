// The field pattern of Find and its match rule, and the texts of the find dialog's fields.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "brondel.h"

namespace velmora {

class NameTable;

inline constexpr std::uint16_t kDontCare = 0xFFFF;
inline constexpr int kFindDataFields = 24;

struct FindPattern {
    // 1 requires a broadcast frame (broadcast 0), 2 an individual one (broadcast 1), any
    // other value any frame.
    int broadcastChoice = 0;
    std::uint16_t master = kDontCare;
    std::uint16_t slave = kDontCare;
    std::uint16_t control = kDontCare;  // compared by its low 8 bits
    std::uint16_t size = kDontCare;     // compared by its low 8 bits
    std::array<std::uint16_t, kFindDataFields> data = DontCareData();  // data k is data[k - 1]
    // Text the frame's names (FrameNameText) hold, letter case aside; empty: don't care.
    std::string name;

    static constexpr std::array<std::uint16_t, kFindDataFields> DontCareData()
    {
        std::array<std::uint16_t, kFindDataFields> fields{};
        fields.fill(kDontCare);
        return fields;
    }
};

// A field counts only when the frame carried it without an error mark. dataCount is not
// consulted: a data field beyond the frame's data compares with what the record holds there.
// A name asked for is looked up in `names`; without names no frame has one.
bool MatchesFindPattern(const FrameRecord &record, const FindPattern &pattern,
                        const NameTable *names = nullptr);

// Whether `text` holds `part`, ASCII letters compared without their case.
bool ContainsIgnoringCase(std::string_view text, std::string_view part);

// The find dialog's edit texts (master, slave, control, size, data 1..24) and its choice.
struct FindDialogFields {
    int broadcastChoice = 0;  // 1 Broad, 2 Normal, 0 Non
    std::string master, slave, control, size;
    std::array<std::string, kFindDataFields> data;
    std::string name;  // UTF-8
};

// Texts the dialog opens with: don't-care fields empty, others "%03X" (addresses), "%1X"
// (control), "%02X" (size, data).
FindDialogFields FindPatternToFields(const FindPattern &pattern);
// The pattern the dialog closes with; every field but the name is read by ReadFindField, the
// name is taken without the blanks around it.
FindPattern FindPatternFromFields(const FindDialogFields &fields);

// One edit text of the find dialog: empty gives don't-care, other text (its first 99
// characters) is read as an unsigned hexadecimal number and cut to 16 bits, so FFFF and -1
// are don't-care as well.
std::uint16_t ReadFindField(std::string_view text);

}  // namespace velmora
