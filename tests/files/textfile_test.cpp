#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filepath.h"
#include "testsupport.h"
#include "textfilereader.h"

namespace {

using namespace velmora;

std::vector<std::string> AllLines(TextFileReader reader, std::size_t limit)
{
    std::vector<std::string> lines;
    std::string line;
    while (ReadFileLine(line, limit, reader))
        lines.push_back(line);
    return lines;
}

TEST(ReadFileLine, SplitsLinesAsATextModeReadDoes)
{
    using Lines = std::vector<std::string>;
    struct Case {
        std::string text;
        std::size_t limit;
        Lines lines;
    } cases[] = {
        {"", 255, {}},
        {"\r\n", 255, {""}},
        {"TRC2\r\nab\r\n\r\n", 255, {"TRC2", "ab", ""}},
        {"a\nb\n", 255, {"a", "b"}},
        {"last", 255, {"last"}},
        {"a\rb\r\n", 255, {"a\rb"}},
        // limit - 1 characters, the line end counted as one: "abcdef" does not fit in 3.
        {"abcdef\r\nxy\r\n", 4, {"abc", "def", "", "xy"}},
        {"ab\r\n", 4, {"ab"}},
        {"abc\r\n", 4, {"abc", ""}},
        {"abc\n", 4, {"abc", ""}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AllLines(TextFileReader::fromText(c.text), c.limit), c.lines)
            << testing::PrintToString(c.text) << " limit " << c.limit;
    }
}

TEST(ReadFileLine, ReadsAFileLongerThanItsBuffer)
{
    test::TempDir dir;
    std::string text;
    for (int i = 0; i < 300000; ++i)
        text += std::to_string(i) + "\r\n";
    test::WriteWholeFile(dir.file("long.txt"), text);
    TextFileReader reader(dir.file("long.txt"));
    ASSERT_TRUE(reader.isOpen());
    std::string line;
    int i = 0;
    for (; ReadFileLine(line, kRecordLineLimit, reader); ++i)
        ASSERT_EQ(line, std::to_string(i));
    EXPECT_EQ(i, 300000);
    EXPECT_FALSE(TextFileReader(dir.file("missing.txt")).isOpen());
}

TEST(SetFileExtension, ReplacesOrAppendsInTheFileNameOnly)
{
    struct Case {
        std::string path, extension, result, fileExtension;
    } cases[] = {
        {"run1.txt", "ie2", "run1.ie2", "txt"},
        {"run1", "iel", "run1.iel", ""},
        {"run1.IE2", "ie2", "run1.ie2", "IE2"},
        {"a.b.c", "txt", "a.b.txt", "c"},
        {"run1.", "ie2", "run1.ie2", ""},
        {"/home/u/logs.old/run1", "ie2", "/home/u/logs.old/run1.ie2", ""},
        {"/home/u/logs.old/run1.x", "ie2", "/home/u/logs.old/run1.ie2", "x"},
        {".hidden", "ie2", ".ie2", "hidden"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SetFileExtension(c.path, c.extension), c.result) << c.path;
        EXPECT_EQ(FileExtension(c.path), c.fileExtension) << c.path;
    }
}

TEST(SetFileExtension, PathsLongerThan256Characters)
{
    const std::string dir = "/" + std::string(300, 'd') + ".old/";
    const std::string name = std::string(200, 'n');
    EXPECT_EQ(SetFileExtension(dir + name, "ie2"), dir + name + ".ie2");
    EXPECT_EQ(SetFileExtension(dir + name + ".txt", "iel"), dir + name + ".iel");
}

}  // namespace
