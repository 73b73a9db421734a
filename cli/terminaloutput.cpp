#include "terminaloutput.h"

namespace velmora::cli {

namespace {

std::string FieldNames()
{
    std::string names;
    for (const FrameFieldName &entry : kFrameFields) {
        if (!names.empty())
            names += ", ";
        names += entry.name;
    }
    return names;
}

}  // namespace

std::vector<FrameField> TerminalOutput::lineFields() const
{
    return fields.empty() ? AllFrameFields() : fields;
}

FieldLineStyle TerminalOutput::lineStyle() const
{
    switch (format) {
    case TerminalFormat::Csv:
        return FieldLineStyle::Csv;
    case TerminalFormat::Json:
        return FieldLineStyle::Json;
    case TerminalFormat::Text:
        break;
    }
    return FieldLineStyle::Tabs;
}

std::vector<OptionDefinition> TerminalOutputOptionDefinitions()
{
    return {
        {"format", "text|csv|json",
         "how the frames are printed: text (default; the frame text, or with --fields the "
         "values separated by tabs), csv (a header row, then a row a frame) or json (one "
         "object a line)"},
        {"fields", "F1,F2,..",
         "the fields to print, in this order (default: all): " + FieldNames() +
             "; the time is in µs, addresses and data in hex"},
    };
}

bool ReadTerminalOutput(const ParsedOptions &parsed, TerminalOutput &out, std::string &error)
{
    if (const std::string *format = parsed.value("format")) {
        if (*format == "text") {
            out.format = TerminalFormat::Text;
        } else if (*format == "csv") {
            out.format = TerminalFormat::Csv;
        } else if (*format == "json") {
            out.format = TerminalFormat::Json;
        } else {
            error = "--format: '" + *format + "' is not one of text, csv, json";
            return false;
        }
    }
    const std::string *list = parsed.value("fields");
    if (list == nullptr)
        return true;
    out.fields.clear();
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = list->find(',', at);
        const std::string name = list->substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const std::optional<FrameField> field = FrameFieldByName(name);
        if (!field) {
            error = name.empty() ? "--fields: an empty field name in '" + *list + "'"
                                 : "--fields: '" + name + "' is no field; the fields are " + FieldNames();
            return false;
        }
        out.fields.push_back(*field);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return true;
}

}  // namespace velmora::cli
