#include "framefields.h"

// Standard library
#include <algorithm>

// Project
#include "framerecordfields.h"
#include "textformat.h"

namespace velmora {

namespace {

using textformat::PutDecimal;
using textformat::PutHex;
using textformat::PutSigned;

constexpr char kUnmarkedDataByte = '-';
constexpr char kUnprintableMark = '?';
// The address and control digits the frame text shows.
constexpr int kAddressDigits = 3;
constexpr int kControlDigits = 1;

char PrintableMark(char mark)
{
    const auto c = static_cast<unsigned char>(mark);
    return c > 0x20 && c < 0x7F ? mark : kUnprintableMark;
}

char *PutMark(char mark, char *out)
{
    if (mark != BQ_MARK_BLANK)
        *out++ = PrintableMark(mark);
    return out;
}

char *PutPrefixedHex(std::uint32_t value, int digits, char *out)
{
    *out++ = '0';
    *out++ = 'x';
    return PutHex(out, value, digits);
}

char *PutData(const FrameRecord &record, char *out)
{
    const int count = StoredDataCount(record);
    if (count == 0)
        return out;
    *out++ = '0';
    *out++ = 'x';
    for (int i = 0; i < count; ++i)
        out = PutHex(out, record.data[i], 2);
    return out;
}

char *PutDataMarks(const FrameRecord &record, char *out)
{
    const int count = StoredDataCount(record);
    const bool anyMark = std::any_of(record.dataMark, record.dataMark + count,
                                     [](char mark) { return mark != BQ_MARK_BLANK; });
    if (!anyMark)
        return out;
    for (int i = 0; i < count; ++i) {
        const char mark = record.dataMark[i];
        *out++ = mark == BQ_MARK_BLANK ? kUnmarkedDataByte : PrintableMark(mark);
    }
    return out;
}

}  // namespace

const FrameFieldName &FrameFieldInfo(FrameField field)
{
    return kFrameFields[static_cast<std::size_t>(field)];
}

std::optional<FrameField> FrameFieldByName(std::string_view name)
{
    for (const FrameFieldName &entry : kFrameFields) {
        if (entry.name == name)
            return entry.field;
    }
    return std::nullopt;
}

std::vector<FrameField> AllFrameFields()
{
    std::vector<FrameField> fields;
    for (const FrameFieldName &entry : kFrameFields)
        fields.push_back(entry.field);
    return fields;
}

char *PutFrameFieldValue(const FrameRecord &record, FrameField field, char *out)
{
    switch (field) {
    case FrameField::Seq:
        return PutDecimal(out, record.seq, 1);
    case FrameField::Time:
        return PutDecimal(out, record.time, 1);
    case FrameField::Broadcast:
        return PutDecimal(out, record.broadcast, 1);
    case FrameField::BroadcastMark:
        return PutMark(record.broadcastMark, out);
    case FrameField::Master:
        return PutPrefixedHex(record.master, kAddressDigits, out);
    case FrameField::MasterMark:
        return PutMark(record.masterMark, out);
    case FrameField::Slave:
        return PutPrefixedHex(record.slave, kAddressDigits, out);
    case FrameField::SlaveMark:
        return PutMark(record.slaveMark, out);
    case FrameField::Control:
        return PutPrefixedHex(record.control, kControlDigits, out);
    case FrameField::ControlMark:
        return PutMark(record.controlMark, out);
    case FrameField::Size:
        return PutDecimal(out, record.size, 1);
    case FrameField::SizeMark:
        return PutMark(record.sizeMark, out);
    case FrameField::Data:
        return PutData(record, out);
    case FrameField::DataMarks:
        return PutDataMarks(record, out);
    case FrameField::Highlight:
        return PutSigned(out, record.highlight);
    case FrameField::Error:
        return PutSigned(out, record.error);
    case FrameField::ExtEvent:
        return PutSigned(out, record.extEvent);
    }
    return out;
}

std::string FrameFieldValue(const FrameRecord &record, FrameField field)
{
    char text[kFrameFieldValueCapacity];
    return std::string(text, PutFrameFieldValue(record, field, text));
}

}  // namespace velmora
