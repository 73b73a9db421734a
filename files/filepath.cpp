#include "filepath.h"

namespace velmora {

namespace {

// Position of the last "." inside the file name, or npos.
std::size_t FileNameDot(std::string_view path)
{
    const std::size_t separator = path.find_last_of('/');
    const std::size_t nameStart = separator == std::string_view::npos ? 0 : separator + 1;
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos || dot < nameStart)
        return std::string_view::npos;
    return dot;
}

}  // namespace

std::string FileExtension(std::string_view path)
{
    const std::size_t dot = FileNameDot(path);
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

std::string SetFileExtension(std::string_view path, std::string_view extension)
{
    const std::size_t dot = FileNameDot(path);
    std::string result(dot == std::string_view::npos ? path : path.substr(0, dot));
    result += '.';
    result += extension;
    return result;
}

}  // namespace velmora
