// The trace files used last (loaded or saved), newest first, kept in the profile
// (profilekey::recentfiles) so that the "Recent files" list of the trace file commands offers
// them again in the next run.
#pragma once

// Standard library
#include <cstddef>
#include <string>
#include <vector>

#include "profileaccess.h"
#include "profilekeys.h"

namespace velmora {

class RecentFiles {
public:
    static constexpr std::size_t kMaxFiles = 8;

    // Reads the list from the profile.
    explicit RecentFiles(ProfileAccess &profile);

    const std::vector<std::string> &files() const { return files_; }

    // `path` goes to the top (made absolute, once in the list); the oldest beyond kMaxFiles
    // drops off. Each change is written to the profile at once.
    void add(const std::string &path);
    void remove(const std::string &path);
    void clear();

private:
    void write();

    ProfileAccess &profile_;
    std::vector<std::string> files_;
};

}  // namespace velmora
