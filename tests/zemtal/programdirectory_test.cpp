// Contracts
#include "zemtal.h"

// Test framework
#include <gtest/gtest.h>

// System
#include <cstdlib>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

// Standard library
#include <cstdio>
#include <optional>
#include <string>

namespace {

const char *const Variables[] = {"VELMORA_HOME", "XDG_CONFIG_HOME", "HOME"};

// Each test works in a fresh temporary folder and puts the environment back afterwards.
class ProgramDirectoryTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i) {
            const char *value = std::getenv(Variables[i]);
            saved_[i] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
        }
        char pattern[] = "/tmp/velmora-dir-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }

    void TearDown() override
    {
        for (int i = 0; i < 3; ++i) {
            if (saved_[i])
                setenv(Variables[i], saved_[i]->c_str(), 1);
            else
                unsetenv(Variables[i]);
        }
        nftw(root_.c_str(), [](const char *path, const struct stat *, int, FTW *) {
            return std::remove(path);
        }, 16, FTW_DEPTH | FTW_PHYS);
    }

    // nullptr unsets; otherwise "@" at the start stands for the temporary folder.
    void Set(const char *variable, const char *value)
    {
        if (value == nullptr) {
            unsetenv(variable);
            return;
        }
        std::string text = value;
        if (!text.empty() && text[0] == '@')
            text = root_ + text.substr(1);
        setenv(variable, text.c_str(), 1);
    }

    static bool IsFolder(const std::string &path)
    {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }

    static bool CanWriteFileIn(const std::string &directory)
    {
        const std::string path = directory + "velmora.trd";
        std::FILE *file = std::fopen(path.c_str(), "w");
        if (file == nullptr)
            return false;
        std::fclose(file);
        return true;
    }

    std::string root_;
    std::optional<std::string> saved_[3];
};

struct DirectoryCase {
    const char *velmoraHome;
    const char *xdgConfigHome;
    const char *home;
    const char *expected;  // "@" is the temporary folder
};

TEST_F(ProgramDirectoryTest, ChoosesTheFolderByTheEnvironmentAndCreatesIt)
{
    const DirectoryCase cases[] = {
        {"@/own", "@/xdg", "@/home", "@/own/"},
        {"@/own/", nullptr, nullptr, "@/own/"},
        {"@/a/b/c", nullptr, "@/home", "@/a/b/c/"},
        {"", "@/xdg", "@/home", "@/xdg/velmora/"},
        {nullptr, "@/xdg/", "@/home", "@/xdg/velmora/"},
        {nullptr, nullptr, "@/home", "@/home/.config/velmora/"},
        {nullptr, "", "@/home", "@/home/.config/velmora/"},
        {nullptr, "relative/config", "@/home", "@/home/.config/velmora/"},
    };
    for (const DirectoryCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "VELMORA_HOME=" << (c.velmoraHome ? c.velmoraHome : "(unset)")
                                        << " XDG_CONFIG_HOME=" << (c.xdgConfigHome ? c.xdgConfigHome : "(unset)")
                                        << " HOME=" << (c.home ? c.home : "(unset)"));
        Set("VELMORA_HOME", c.velmoraHome);
        Set("XDG_CONFIG_HOME", c.xdgConfigHome);
        Set("HOME", c.home);
        const char *directory = ProgramDirectory();
        ASSERT_NE(directory, nullptr);
        EXPECT_EQ(directory, root_ + std::string(c.expected).substr(1));
        EXPECT_TRUE(IsFolder(directory));
        EXPECT_TRUE(CanWriteFileIn(directory));
    }
}

TEST_F(ProgramDirectoryTest, CreatedFolderIsPrivateToTheUser)
{
    Set("VELMORA_HOME", "@/private");
    const std::string directory = ProgramDirectory();
    struct stat info {};
    ASSERT_EQ(stat(directory.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(ProgramDirectoryTest, LongPathsWork)
{
    std::string nested = "@";
    for (int i = 0; i < 12; ++i)
        nested += "/folder-with-a-long-name-" + std::to_string(i);
    Set("VELMORA_HOME", nested.c_str());
    const std::string directory = ProgramDirectory();
    ASSERT_GT(directory.size(), 256u);
    EXPECT_EQ(directory, root_ + nested.substr(1) + "/");
    EXPECT_TRUE(IsFolder(directory));
    EXPECT_TRUE(CanWriteFileIn(directory));
}

TEST_F(ProgramDirectoryTest, EarlierResultStaysValidAfterTheEnvironmentChanges)
{
    Set("VELMORA_HOME", "@/first");
    const char *first = ProgramDirectory();
    const std::string firstText = first;
    Set("VELMORA_HOME", "@/second");
    const char *second = ProgramDirectory();
    EXPECT_EQ(std::string(first), firstText);
    EXPECT_EQ(std::string(second), root_ + "/second/");
    EXPECT_EQ(ProgramDirectory(), second);
}

}  // namespace
