// The fields of a frame as the exports name and write them: the columns of a CSV file, the
// keys of a JSON line and the fields that velmora-cli's --fields chooses. One text per value,
// the same in every export, chosen so that a spreadsheet or pandas reads it as what it is:
// addresses and control in hexadecimal with "0x" (never taken for a decimal number), the data
// as "0x" and two hex digits a byte, a mark as its letter ("p", "a", "t") or empty when the
// field has none.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brondel.h"

namespace velmora {

enum class FrameField {
    Seq,
    Time,  // µs, the card's timer as the trace holds it (since the first frame, or the interval)
    Broadcast,  // the bus's bit: 0 broadcast, 1 individual
    BroadcastMark,
    Master,
    MasterMark,
    Slave,
    SlaveMark,
    Control,
    ControlMark,
    Size,  // the length field as sent, decimal
    SizeMark,
    Data,
    DataMarks,  // one character per data byte, "-" for none; empty when no byte is marked
    Highlight,
    Error,
    ExtEvent,
};

struct FrameFieldName {
    FrameField field;
    std::string_view name;
    bool number;  // a decimal number (unquoted in JSON); otherwise text
};

inline constexpr std::array<FrameFieldName, 17> kFrameFields = {{
    {FrameField::Seq, "seq", true},
    {FrameField::Time, "time", true},
    {FrameField::Broadcast, "broadcast", true},
    {FrameField::BroadcastMark, "broadcast_mark", false},
    {FrameField::Master, "master", false},
    {FrameField::MasterMark, "master_mark", false},
    {FrameField::Slave, "slave", false},
    {FrameField::SlaveMark, "slave_mark", false},
    {FrameField::Control, "control", false},
    {FrameField::ControlMark, "control_mark", false},
    {FrameField::Size, "size", true},
    {FrameField::SizeMark, "size_mark", false},
    {FrameField::Data, "data", false},
    {FrameField::DataMarks, "data_marks", false},
    {FrameField::Highlight, "highlight", true},
    {FrameField::Error, "error", true},
    {FrameField::ExtEvent, "ext_event", true},
}};

const FrameFieldName &FrameFieldInfo(FrameField field);
std::optional<FrameField> FrameFieldByName(std::string_view name);
// Every field, in the order of kFrameFields.
std::vector<FrameField> AllFrameFields();

// Room PutFrameFieldValue needs, whatever the record holds ("0x" and 257 data bytes).
inline constexpr std::size_t kFrameFieldValueCapacity = 2 + 2 * BQ_DATA_ENTRIES;

// Writes the value text of `field` into `out` and returns its end. A mark that is no
// printable ASCII character (only a damaged file holds one) is written "?".
char *PutFrameFieldValue(const FrameRecord &record, FrameField field, char *out);
std::string FrameFieldValue(const FrameRecord &record, FrameField field);

}  // namespace velmora
