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

bool NeedsCsvQuotes(const char *value, const char *end)
{
    for (const char *c = value; c != end; ++c) {
        if (*c == ',' || *c == '"' || *c == '\r' || *c == '\n')
            return true;
    }
    return false;
}

// A CSV value that holds a separator, a quote or a line break goes in quotes, its quotes
// doubled.
char *PutCsvValue(const char *value, const char *end, char *out)
{
    if (!NeedsCsvQuotes(value, end)) {
        // An empty value may come without a buffer; memcpy wants one even for no bytes.
        if (end != value)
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

// A quote and a backslash are escaped, and so is every control character (an extra text may
// hold one); the rest, UTF-8 included, goes as it is.
char *PutJsonString(const char *value, const char *end, char *out)
{
    *out++ = '"';
    for (const char *c = value; c != end; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (*c == '"' || *c == '\\') {
            *out++ = '\\';
            *out++ = *c;
        } else if (byte < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            std::memcpy(out, "\\u00", 4);
            out[4] = kHex[byte >> 4];
            out[5] = kHex[byte & 0xF];
            out += 6;
        } else {
            *out++ = *c;
        }
    }
    *out++ = '"';
    return out;
}

char *PutTabsText(std::string_view text, char *out)
{
    for (char c : text)
        *out++ = (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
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

std::string FieldHeaderLine(const std::vector<FrameField> &fields, FieldLineStyle style,
                            std::span<const std::string_view> extraNames)
{
    std::string line;
    if (style == FieldLineStyle::Json)
        return line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += Separator(style);
        line += FrameFieldInfo(fields[i]).name;
    }
    for (std::string_view name : extraNames) {
        if (!line.empty())
            line += Separator(style);
        line += name;
    }
    return line;
}

std::size_t FieldLineCapacity(const std::vector<FrameField> &fields, std::span<const ExtraField> extra)
{
    // A field's value at most doubles by quoting or escaping; an extra text grows at most
    // sixfold (a control character in JSON).
    std::size_t room = 2 + fields.size() * (kNameRoom + 2 * kFrameFieldValueCapacity + 2);
    for (const ExtraField &field : extra)
        room += field.name.size() + 6 + 6 * field.text.size() + 2;
    return room;
}

char *PutFieldLine(const FrameRecord &record, const std::vector<FrameField> &fields,
                   FieldLineStyle style, char *out, std::span<const ExtraField> extra)
{
    char value[kFrameFieldValueCapacity];
    if (style == FieldLineStyle::Json)
        *out++ = '{';
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            *out++ = Separator(style);
        // The value is written in its place; only a CSV value that needs quotes (a mark that
        // is a comma or a quote) is moved.
        if (style != FieldLineStyle::Json) {
            char *start = out;
            out = PutFrameFieldValue(record, fields[i], start);
            if (style == FieldLineStyle::Csv && NeedsCsvQuotes(start, out)) {
                const std::size_t size = std::size_t(out - start);
                std::memcpy(value, start, size);
                out = PutCsvValue(value, value + size, start);
            }
            continue;
        }
        const char *end = PutFrameFieldValue(record, fields[i], value);
        switch (style) {
        case FieldLineStyle::Csv:
        case FieldLineStyle::Tabs:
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
    for (std::size_t i = 0; i < extra.size(); ++i) {
        if (i > 0 || !fields.empty())
            *out++ = Separator(style);
        const std::string_view text = extra[i].text;
        switch (style) {
        case FieldLineStyle::Csv:
            out = PutCsvValue(text.data(), text.data() + text.size(), out);
            break;
        case FieldLineStyle::Tabs:
            out = PutTabsText(text, out);
            break;
        case FieldLineStyle::Json:
            out = PutName(extra[i].name, out);
            out = PutJsonString(text.data(), text.data() + text.size(), out);
            break;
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
