#include "framefieldlines.h"

// Standard library
#include <cstring>

namespace velmora {

namespace {

// A field's name and quotes around it in JSON, or its separator.
constexpr std::size_t kNameRoom = 24;

char Separator(FieldLineStyle style)
{
    return style == FieldLineStyle::Tabs ? '\t' : ',';
}

// A CSV value that holds a separator or a quote goes in quotes, its quotes doubled.
char *PutCsvValue(const char *value, const char *end, char *out)
{
    const bool quote = std::memchr(value, ',', std::size_t(end - value)) != nullptr ||
                       std::memchr(value, '"', std::size_t(end - value)) != nullptr;
    if (!quote) {
        std::memcpy(out, value, std::size_t(end - value));
        return out + (end - value);
    }
    *out++ = '"';
    for (const char *c = value; c != end; ++c) {
        if (*c == '"')
            *out++ = '"';
        *out++ = *c;
    }
    *out++ = '"';
    return out;
}

// The values hold printable ASCII only, so a JSON string needs no escapes but these two.
char *PutJsonString(const char *value, const char *end, char *out)
{
    *out++ = '"';
    for (const char *c = value; c != end; ++c) {
        if (*c == '"' || *c == '\\')
            *out++ = '\\';
        *out++ = *c;
    }
    *out++ = '"';
    return out;
}

char *PutName(std::string_view name, char *out)
{
    *out++ = '"';
    std::memcpy(out, name.data(), name.size());
    out += name.size();
    *out++ = '"';
    *out++ = ':';
    return out;
}

}  // namespace

std::string FieldHeaderLine(const std::vector<FrameField> &fields, FieldLineStyle style)
{
    std::string line;
    if (style == FieldLineStyle::Json)
        return line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += Separator(style);
        line += FrameFieldInfo(fields[i]).name;
    }
    return line;
}

std::size_t FieldLineCapacity(const std::vector<FrameField> &fields)
{
    // A value at most doubles by quoting or escaping.
    return 2 + fields.size() * (kNameRoom + 2 * kFrameFieldValueCapacity + 2);
}

char *PutFieldLine(const FrameRecord &record, const std::vector<FrameField> &fields,
                   FieldLineStyle style, char *out)
{
    char value[kFrameFieldValueCapacity];
    if (style == FieldLineStyle::Json)
        *out++ = '{';
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            *out++ = Separator(style);
        const char *end = PutFrameFieldValue(record, fields[i], value);
        switch (style) {
        case FieldLineStyle::Csv:
            out = PutCsvValue(value, end, out);
            break;
        case FieldLineStyle::Tabs:
            std::memcpy(out, value, std::size_t(end - value));
            out += end - value;
            break;
        case FieldLineStyle::Json: {
            const FrameFieldName &info = FrameFieldInfo(fields[i]);
            out = PutName(info.name, out);
            if (info.number) {
                std::memcpy(out, value, std::size_t(end - value));
                out += end - value;
            } else {
                out = PutJsonString(value, end, out);
            }
            break;
        }
        }
    }
    if (style == FieldLineStyle::Json)
        *out++ = '}';
    return out;
}

std::string FieldLine(const FrameRecord &record, const std::vector<FrameField> &fields,
                      FieldLineStyle style)
{
    std::string line(FieldLineCapacity(fields), '\0');
    line.resize(std::size_t(PutFieldLine(record, fields, style, line.data()) - line.data()));
    return line;
}

}  // namespace velmora
