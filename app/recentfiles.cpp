#include "recentfiles.h"

// Standard library
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace velmora {

namespace {

namespace key = profilekey::recentfiles;

std::string Key(std::size_t index)
{
    char name[16];
    std::snprintf(name, sizeof name, key::File, int(index + 1));
    return name;
}

std::string Absolute(const std::string &path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

}  // namespace

RecentFiles::RecentFiles(ProfileAccess &profile) : profile_(profile)
{
    for (std::size_t i = 0; i < kMaxFiles; ++i) {
        const std::string path = profile_.readString(key::Section, Key(i), "");
        if (!path.empty() && std::find(files_.begin(), files_.end(), path) == files_.end())
            files_.push_back(path);
    }
}

void RecentFiles::add(const std::string &path)
{
    const std::string absolute = Absolute(path);
    files_.erase(std::remove(files_.begin(), files_.end(), absolute), files_.end());
    files_.insert(files_.begin(), absolute);
    if (files_.size() > kMaxFiles)
        files_.resize(kMaxFiles);
    write();
}

void RecentFiles::remove(const std::string &path)
{
    files_.erase(std::remove(files_.begin(), files_.end(), path), files_.end());
    write();
}

void RecentFiles::clear()
{
    files_.clear();
    write();
}

void RecentFiles::write()
{
    for (std::size_t i = 0; i < kMaxFiles; ++i)
        profile_.writeString(key::Section, Key(i), i < files_.size() ? files_[i] : "");
}

}  // namespace velmora
