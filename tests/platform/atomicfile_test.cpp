// Standard library
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

// System
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/atomicfile.h"
#include "support/fulldisk.h"
#include "support/tempdir.h"

namespace {

using platform::AtomicFile;
using velmora::test::ReadWholeFile;
using velmora::test::TempDir;
using velmora::test::WriteWholeFile;

std::vector<std::string> FolderNames(const std::filesystem::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A process id that no process has: a child's, once it has been reaped.
pid_t DeadProcessId()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

class AtomicFileTest : public ::testing::TestWithParam<AtomicFile::Temporary> {};

INSTANTIATE_TEST_SUITE_P(BothTemporaries, AtomicFileTest,
                         ::testing::Values(AtomicFile::Temporary::Unnamed, AtomicFile::Temporary::Named),
                         [](const auto &info) {
                             return info.param == AtomicFile::Temporary::Unnamed ? "Unnamed" : "Named";
                         });

TEST_P(AtomicFileTest, ReplacesTheTargetOnlyAtCommitAndLeavesNothingBeside)
{
    TempDir dir;
    const std::string target = dir.file("t.ie2");

    // A new file.
    {
        AtomicFile file(target, GetParam());
        ASSERT_TRUE(file.isOpen()) << file.errorText();
        ASSERT_TRUE(file.write("first"));
        EXPECT_FALSE(std::filesystem::exists(target)) << "named before the commit";
        ASSERT_TRUE(file.commit()) << file.errorText();
    }
    EXPECT_EQ(ReadWholeFile(target), "first");
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"t.ie2"});

    // An earlier file stays whole until the commit and keeps its permissions.
    std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    {
        AtomicFile file(target, GetParam());
        ASSERT_TRUE(file.write(std::string(300000, 'n')));
        EXPECT_EQ(ReadWholeFile(target), "first");
        ASSERT_TRUE(file.commit()) << file.errorText();
    }
    EXPECT_EQ(ReadWholeFile(target), std::string(300000, 'n'));
    EXPECT_EQ(std::filesystem::status(target).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"t.ie2"});

    // Given up, or gone without a commit: as it was, and nothing beside it.
    {
        AtomicFile file(target, GetParam());
        file.write("new");
    }
    {
        AtomicFile file(target, GetParam());
        file.write("new");
        file.discard();
        EXPECT_FALSE(file.commit());
    }
    EXPECT_EQ(ReadWholeFile(target), std::string(300000, 'n'));
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"t.ie2"});

    // Through a link the file it names is replaced; the link stays.
    std::filesystem::create_symlink("t.ie2", dir.file("link.ie2"));
    {
        AtomicFile file(dir.file("link.ie2"), GetParam());
        file.write("through the link");
        ASSERT_TRUE(file.commit()) << file.errorText();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.ie2")));
    EXPECT_EQ(ReadWholeFile(target), "through the link");
}

TEST_P(AtomicFileTest, WhatCannotBeCreatedIsAnErrorWithTheSystemsReason)
{
    TempDir dir;
    struct Case {
        std::string path;
        int error;
    };
    // A named pipe that nobody reads is refused at once instead of waiting for a reader.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    for (const Case &c : {Case{dir.path().string(), EISDIR}, Case{dir.file("missing/t.ie2"), ENOENT},
                          Case{dir.file("fifo"), ENXIO}}) {
        AtomicFile file(c.path, GetParam());
        EXPECT_FALSE(file.isOpen()) << c.path;
        EXPECT_EQ(file.error(), c.error) << c.path;
        EXPECT_FALSE(file.errorText().empty());
        EXPECT_FALSE(file.write("x"));
        EXPECT_FALSE(file.commit());
    }
    // A device is written in place.
    AtomicFile null("/dev/null", GetParam());
    EXPECT_TRUE(null.write("gone"));
    EXPECT_TRUE(null.commit());
}

TEST_P(AtomicFileTest, AFullDiskOrTheFileSizeLimitFailsAndKeepsTheEarlierFile)
{
    TempDir dir;
    const std::string target = dir.file("t.ie2");
    WriteWholeFile(target, "old\r\n");
    const AtomicFile::Temporary temporary = GetParam();
    const bool asExpected = velmora::test::RunOnAFullDisk(100000, [&] {
        AtomicFile file(target, temporary);
        int writes = 0;
        while (file.write(std::string(1000, 'x')) && writes < 1000)
            ++writes;
        return writes == 100 && file.error() == EFBIG && !file.commit();
    });
    EXPECT_TRUE(asExpected);
    EXPECT_EQ(ReadWholeFile(target), "old\r\n");
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"t.ie2"});
}

TEST(AtomicFile, TheFileSizeLimitNoLongerEndsTheProcess)
{
    TempDir dir;
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_DFL);
        platform::ReportFileSizeLimitAsError();
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        AtomicFile file(dir.file("t.ie2"));
        const bool refused = !file.write(std::string(5000, 'x')) && file.error() == EFBIG;
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(FolderNames(dir.path()).empty());
}

TEST_P(AtomicFileTest, AWriterKilledMidWriteLeavesTheEarlierFileWholeAndTheNextWriteNoLitter)
{
    TempDir dir;
    const std::string target = dir.file("t.ie2");
    WriteWholeFile(target, "old\r\n");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        AtomicFile file(target, GetParam());
        file.write(std::string(1 << 20, 'x'));
        const char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(ReadWholeFile(target), "old\r\n");
    if (GetParam() == AtomicFile::Temporary::Unnamed) {
        EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"t.ie2"});
    }

    // The next write of the same file removes what a dead writer left; a live writer's
    // temporary and other files stay.
    const std::string dead = ".t.ie2." + std::to_string(DeadProcessId()) + "-7.tmp";
    const std::string live = ".t.ie2.1-0.tmp";
    for (const std::string &name : {dead, live, std::string(".t.ie2.notes.tmp"), std::string(".u.ie2.1-0.tmp")})
        WriteWholeFile(dir.file(name), "left");
    {
        AtomicFile file(target, GetParam());
        file.write("new");
        ASSERT_TRUE(file.commit()) << file.errorText();
    }
    EXPECT_EQ(ReadWholeFile(target), "new");
    EXPECT_EQ(FolderNames(dir.path()),
              (std::vector<std::string>{".t.ie2.1-0.tmp", ".t.ie2.notes.tmp", ".u.ie2.1-0.tmp", "t.ie2"}));
}

}  // namespace
