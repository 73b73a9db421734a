// A fresh program folder for a condition test (the default files are read and written
// there), removed with its contents at the end of the test; and whole-file reads and writes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace velmora::test {

class ConditionFolder {
public:
    ConditionFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-conditions-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "no temporary folder";
        path_ = pattern;
    }
    ~ConditionFolder() { std::filesystem::remove_all(path_); }
    ConditionFolder(const ConditionFolder &) = delete;
    ConditionFolder &operator=(const ConditionFolder &) = delete;

    // The folder with a trailing separator, as ProgramDirectory gives it.
    std::string prefix() const { return path_.string() + "/"; }
    std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::string ReadWholeFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

}  // namespace velmora::test
