// The application profile: the INI file "velmora.INI" in the per-user program directory,
// with the sections and keys the program has always used. Values are plain text.
#pragma once

#include <memory>
#include <string>

#include "profileaccess.h"

class QSettings;

namespace velmora {

class IniProfile : public ProfileAccess {
public:
    // The profile file in ProgramDirectory(). A path that names a named pipe, a device or a
    // folder is neither read (which could block for ever) nor written: every key then reads
    // as its default, every write fails, and problem() says why.
    IniProfile();
    explicit IniProfile(const std::string &path);
    ~IniProfile() override;

    static std::string defaultPath();
    const std::string &path() const { return path_; }
    // Why the profile is not used ("PATH: not a regular file (a named pipe)"), or empty.
    const std::string &problem() const { return problem_; }

    std::string readString(const std::string &section, const std::string &key,
                           const std::string &defaultText) const override;
    bool writeString(const std::string &section, const std::string &key,
                     const std::string &value) override;
    bool flush() override;

private:
    std::string path_;
    std::string problem_;
    std::unique_ptr<QSettings> settings_;  // null when the profile is not used
};

}  // namespace velmora
