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
    // Keeps the value at once (a read sees it). A profile kept in a file writes the file at
    // flush(), at the next turn of the event loop and when it is destroyed, so a burst of
    // writes (the exit saves) costs one file write, not one per key.
    virtual bool writeString(const std::string &section, const std::string &key,
                             const std::string &value) = 0;
    // Writes out what was kept; false when the file could not be written.
    virtual bool flush() { return true; }
};

}  // namespace velmora
