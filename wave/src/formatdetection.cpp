#include "formatdetection.h"

// Standard library
#include <algorithm>
#include <cctype>
#include <filesystem>

namespace wave {

namespace {

std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

}  // namespace

WaveFormat FormatFromName(const std::string &path)
{
    const std::string extension = Lower(std::filesystem::path(path).extension().string());
    if (extension == ".vcd")
        return WaveFormat::Vcd;
    if (extension == ".sr")
        return WaveFormat::Sigrok;
    if (extension == ".csv")
        return WaveFormat::Csv;
    if (extension == ".bin" || extension == ".raw")
        return WaveFormat::Binary;
    return WaveFormat::Auto;
}

WaveFormat FormatFromContent(std::string_view head)
{
    if (head.substr(0, 4) == std::string_view("PK\x03\x04", 4) ||
        head.substr(0, 4) == std::string_view("PK\x05\x06", 4))
        return WaveFormat::Sigrok;
    if (head.substr(0, 3) == "\xEF\xBB\xBF")
        head.remove_prefix(3);
    std::size_t i = 0;
    while (i < head.size() && std::isspace(static_cast<unsigned char>(head[i])))
        ++i;
    static constexpr std::string_view kVcdKeywords[] = {
        "$date", "$version", "$timescale", "$comment", "$scope", "$var", "$enddefinitions"};
    for (std::string_view keyword : kVcdKeywords) {
        if (head.substr(i, keyword.size()) == keyword)
            return WaveFormat::Vcd;
    }
    // A header row whose first column names the time ("Time [s]", "Time(s)", "time").
    const std::string_view line = head.substr(i, head.find('\n', i) - i);
    const std::size_t delimiter = line.find_first_of(",;\t");
    if (delimiter != std::string_view::npos &&
        Lower(line.substr(0, delimiter)).find("time") != std::string::npos)
        return WaveFormat::Csv;
    return WaveFormat::Auto;
}

}  // namespace wave
