#include "unusedfiles.h"

namespace velmora {

std::string UnusedFilesDetail(const std::vector<std::string> &lines)
{
    std::string detail;
    for (const std::string &line : lines)
        detail += (detail.empty() ? "" : "\n") + line;
    return detail;
}

}  // namespace velmora
