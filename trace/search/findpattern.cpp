#include "findpattern.h"

// Standard library
#include <cstdio>

// Project
#include "lenientnumber.h"
#include "nametable.h"

namespace velmora {

namespace {

constexpr std::size_t kEditChars = 99;

bool FieldMatches(std::uint16_t pattern, std::uint32_t value, char mark, std::uint32_t mask)
{
    return pattern == kDontCare || (mark == ' ' && value == (pattern & mask));
}

std::string FieldText(std::uint16_t value, const char *format)
{
    if (value == kDontCare)
        return {};
    char text[8];
    std::snprintf(text, sizeof text, format, unsigned(value));
    return text;
}

}  // namespace

bool ContainsIgnoringCase(std::string_view text, std::string_view part)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (part.size() > text.size())
        return false;
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < part.size() && lower(text[at + i]) == lower(part[i]))
            ++i;
        if (i == part.size())
            return true;
    }
    return false;
}

bool MatchesFindPattern(const FrameRecord &r, const FindPattern &p, const NameTable *names)
{
    if (p.broadcastChoice == 1 && r.broadcast != 0)
        return false;
    if (p.broadcastChoice == 2 && r.broadcast != 1)
        return false;
    if (!FieldMatches(p.master, r.master, r.masterMark, 0xFFFF) ||
        !FieldMatches(p.slave, r.slave, r.slaveMark, 0xFFFF) ||
        !FieldMatches(p.control, r.control, r.controlMark, 0xFF) ||
        !FieldMatches(p.size, r.size, r.sizeMark, 0xFF))
        return false;
    for (int k = 0; k < kFindDataFields; ++k) {
        if (!FieldMatches(p.data[k], r.data[k], r.dataMark[k], 0xFF))
            return false;
    }
    if (p.name.empty())
        return true;
    return names && ContainsIgnoringCase(FrameNameText(*names, r), p.name);
}

std::uint16_t ReadFindField(std::string_view text)
{
    text = text.substr(0, kEditChars);
    if (text.empty())
        return kDontCare;
    return std::uint16_t(ReadUnsignedNumber(text, 16));
}

FindDialogFields FindPatternToFields(const FindPattern &p)
{
    FindDialogFields f;
    f.broadcastChoice = p.broadcastChoice == 1 || p.broadcastChoice == 2 ? p.broadcastChoice : 0;
    f.master = FieldText(p.master, "%03X");
    f.slave = FieldText(p.slave, "%03X");
    f.control = FieldText(p.control, "%1X");
    f.size = FieldText(p.size, "%02X");
    for (int k = 0; k < kFindDataFields; ++k)
        f.data[k] = FieldText(p.data[k], "%02X");
    f.name = p.name;
    return f;
}

FindPattern FindPatternFromFields(const FindDialogFields &f)
{
    FindPattern p;
    p.broadcastChoice = f.broadcastChoice == 1 || f.broadcastChoice == 2 ? f.broadcastChoice : 0;
    p.master = ReadFindField(f.master);
    p.slave = ReadFindField(f.slave);
    p.control = ReadFindField(f.control);
    p.size = ReadFindField(f.size);
    for (int k = 0; k < kFindDataFields; ++k)
        p.data[k] = ReadFindField(f.data[k]);
    std::string_view name = f.name;
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
        name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    p.name = std::string(name);
    return p;
}

}  // namespace velmora
