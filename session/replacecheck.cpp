#include "replacecheck.h"

// Standard library
#include <filesystem>
#include <system_error>

namespace velmora {

std::string ReplaceQuestion(const std::string &path)
{
    return std::filesystem::path(path).filename().string() + " already exists. Replace it?";
}

bool MayWriteFile(MessageSink &messages, MessageOwner owner, const std::string &path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status) || std::filesystem::is_directory(status))
        return true;
    return messages.askYesNo(owner, ReplaceQuestion(path)) == MessageSink::Answer::Yes;
}

}  // namespace velmora
