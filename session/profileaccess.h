// The program's settings as the profile functions see them: text values under a section and
// a key. Numbers are stored as text and read back leniently by the caller.
#pragma once

#include <string>

namespace velmora {

class ProfileAccess {
public:
    virtual ~ProfileAccess() = default;
    // The stored text, or `defaultText` when the key is missing.
    virtual std::string readString(const std::string &section, const std::string &key,
                                   const std::string &defaultText) const = 0;
    // Writes at once, so a crash later in the run keeps what was written.
    virtual bool writeString(const std::string &section, const std::string &key,
                             const std::string &value) = 0;
};

}  // namespace velmora
