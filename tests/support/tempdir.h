// A temporary folder for one test, and whole-file reads and writes in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace velmora::test {

// A fresh folder of its own (several runs of a test at once never share one), named after
// the running test and removed with its contents at the end of the test.
class TempDir {
public:
    TempDir()
    {
        std::string name = "velmora-test";
        if (const auto *info = ::testing::UnitTest::GetInstance()->current_test_info())
            name = std::string("velmora-") + info->test_suite_name() + "-" + info->name();
        for (char &c : name) {
            if (c == '/')
                c = '_';
        }
        std::string pattern = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "cannot create a folder like " << pattern;
        path_ = pattern;
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string file(const std::string &name) const { return (path_ / name).string(); }
    const std::filesystem::path &path() const { return path_; }
    // The folder with a trailing separator, as ProgramDirectory gives it.
    std::string prefix() const { return path_.string() + "/"; }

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
