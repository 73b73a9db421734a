// Standard library
#include <cstdio>
#include <string>

// System
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/regularfile.h"
#include "support/tempdir.h"

namespace {

TEST(RegularFile, OnlyARegularFileOpensAndNothingElseWaitsOrNeverEnds)
{
    velmora::test::TempDir dir;
    velmora::test::WriteWholeFile(dir.file("trace.ie2"), "TRC2\r\n");
    ASSERT_EQ(mkfifo(dir.file("fifo.ie2").c_str(), 0600), 0);
    ASSERT_EQ(symlink("trace.ie2", dir.file("link.ie2").c_str()), 0);
    struct Case {
        std::string path;
        std::string error;  // empty: opens
    };
    const Case cases[] = {
        {dir.file("trace.ie2"), ""},
        {dir.file("link.ie2"), ""},
        // A pipe without a writer would block the open, and /dev/zero never end.
        {dir.file("fifo.ie2"), "not a regular file (a named pipe)"},
        {"/dev/zero", "not a regular file (a character device)"},
        {dir.path().string(), "not a regular file (a folder)"},
        {dir.file("missing.ie2"), "No such file or directory"},
    };
    for (const Case &c : cases) {
        std::string error;
        std::FILE *file = platform::OpenRegularFileStream(c.path, error);
        EXPECT_EQ(file != nullptr, c.error.empty()) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        EXPECT_EQ(platform::NotRegularFileKind(c.path).empty(),
                  c.error.find("not a regular") == std::string::npos)
            << c.path;
        if (file != nullptr) {
            char text[8] = {};
            EXPECT_EQ(std::fread(text, 1, sizeof text, file), 6u) << "reads block as usual";
            std::fclose(file);
        }
    }
}

}  // namespace
