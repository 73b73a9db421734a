// What the program says once its windows are up about files of the settings folder that it
// passed over because they name no regular file (a named pipe, a device): one message for
// all of them, each file on a line of its own with why and what the program does instead.
#pragma once

#include <string>
#include <vector>

namespace velmora {

inline constexpr const char *kUnusedFilesMessage = "Settings files not used!!";

// The lines under kUnusedFilesMessage, one a file.
std::string UnusedFilesDetail(const std::vector<std::string> &lines);

}  // namespace velmora
