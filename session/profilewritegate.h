// The profile as a window sees it that must not change it after a failed start-up: reads go
// through, writes only once the gate is opened. A cancelled or failed start-up leaves the
// profile exactly as it was.
#pragma once

#include "profileaccess.h"

namespace velmora {

class ProfileWriteGate : public ProfileAccess {
public:
    explicit ProfileWriteGate(ProfileAccess &profile) : profile_(profile) {}

    void open() { open_ = true; }

    std::string readString(const std::string &section, const std::string &key,
                           const std::string &defaultText) const override
    {
        return profile_.readString(section, key, defaultText);
    }
    // A closed gate drops the write and reports success: nothing was meant to be kept.
    bool writeString(const std::string &section, const std::string &key,
                     const std::string &value) override
    {
        return open_ ? profile_.writeString(section, key, value) : true;
    }
    bool flush() override { return profile_.flush(); }

private:
    ProfileAccess &profile_;
    bool open_ = false;
};

}  // namespace velmora
