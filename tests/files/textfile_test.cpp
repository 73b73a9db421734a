#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filepath.h"
#include "testsupport.h"
#include "textfilereader.h"
#include "textfilewriter.h"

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

TEST(ReadWholeLine, DropsTheRestOfAnOverLongLineAsPartOfIt)
{
    using Lines = std::vector<std::string>;
    const std::string huge(3 << 20, 'x');  // beyond the reader's buffer
    struct Case {
        std::string text;
        std::size_t limit;
        Lines lines;  // "#" for a line that was too long
    } cases[] = {
        {"abcdef\r\nxy\r\n", 4, {"#", "xy"}},
        {"abc\r\nab\n", 4, {"abc", "ab"}},
        {"abcd", 4, {"#"}},
        {"ab\nabcd\r\nq", 4, {"ab", "#", "q"}},
        {"a\rbcd\r\n", 4, {"#"}},
        {"a\r" + huge + "\r\nlast\r\n", 1999, {"#", "last"}},
        {huge, 1999, {"#"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 20)));
        for (const bool fromFile : {false, true}) {
            test::TempDir dir;
            test::WriteWholeFile(dir.file("t.txt"), c.text);
            TextFileReader reader = fromFile ? TextFileReader(dir.file("t.txt")) : TextFileReader::fromText(c.text);
            Lines lines;
            std::string_view line;
            bool tooLong = false;
            while (reader.readWholeLine(c.limit, line, tooLong))
                lines.push_back(tooLong ? "#" : std::string(line));
            EXPECT_EQ(lines, c.lines) << (fromFile ? "file" : "text");
        }
    }
}

TEST(CountLinesAhead, CountsTheLinesStillToBeReadWithoutReadingThem)
{
    struct Case {
        std::string text;
        int linesReadFirst;
        std::size_t minLength;  // line end included
        std::size_t lines;
    } cases[] = {
        {"", 0, 1, 0},
        {"ab\ncd\r\n\nlast", 0, 1, 4},
        {"ab\ncd\r\n\nlast", 0, 3, 3},
        {"ab\ncd\r\n\nlast", 0, 4, 2},  // "cd" CR LF, and "last" as if it had its line end
        {"ab\ncd\r\n\nlast", 2, 1, 2},
        {"ab\ncd\r\n\nlast", 4, 1, 0},
    };
    for (const auto &c : cases) {
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(testing::PrintToString(c.text) + (fromFile ? " file" : " text"));
            test::TempDir dir;
            test::WriteWholeFile(dir.file("t.txt"), c.text);
            TextFileReader reader = fromFile ? TextFileReader(dir.file("t.txt")) : TextFileReader::fromText(c.text);
            std::string line;
            for (int i = 0; i < c.linesReadFirst; ++i)
                ASSERT_TRUE(ReadFileLine(line, kRecordLineLimit, reader));
            EXPECT_EQ(reader.countLinesAhead(c.minLength), c.lines);
        }
    }
}

TEST(CountLinesAhead, ReachesPastTheBufferAndLeavesTheReadingWhereItWas)
{
    test::TempDir dir;
    std::string text;
    for (int i = 0; i < 300000; ++i)
        text += std::to_string(i) + (i % 1000 == 500 ? std::string(3000, 'x') : std::string()) + "\r\n";
    test::WriteWholeFile(dir.file("long.txt"), text);
    TextFileReader reader(dir.file("long.txt"));
    std::string line;
    ASSERT_TRUE(ReadFileLine(line, kRecordLineLimit, reader));
    EXPECT_EQ(reader.countLinesAhead(1), 299999u);
    // The lines "500xxx...", "1500xxx..." to "299500xxx..." are the long ones.
    EXPECT_EQ(reader.countLinesAhead(3000), 300u);
    std::string_view view;
    bool tooLong = false;
    int i = 1;
    for (; reader.readWholeLine(kRecordLineLimit, view, tooLong); ++i)
        ASSERT_EQ(tooLong, i % 1000 == 500) << i;
    EXPECT_EQ(i, 300000);
}

TEST(TextFileWriter, BuffersManyWritesOfEverySizeIntoTheSameText)
{
    // Pieces from one byte to beyond the 64 KiB flush size and the 128 KiB buffer, written and
    // reserved, add up to the text they make.
    test::TempDir dir;
    std::string expected;
    {
        TextFileWriter writer(dir.file("out.txt"));
        ASSERT_TRUE(writer.isOpen());
        for (std::size_t size : {std::size_t(1), std::size_t(700), std::size_t(65535), std::size_t(3),
                                 std::size_t(65536), std::size_t(200000), std::size_t(10), std::size_t(131072)}) {
            std::string piece(size, char('a' + size % 26));
            piece.back() = '|';
            writer.write(piece);
            expected += piece;
            char *room = writer.reserve(size);
            std::memcpy(room, piece.data(), size);
            writer.commit(room + size);
            expected += piece;
            writer.endLine();
            expected += "\r\n";
        }
        ASSERT_TRUE(writer.close());
    }
    EXPECT_EQ(test::ReadWholeFile(dir.file("out.txt")), expected);
}

TEST(TextFileWriter, ReplacesTheTargetOnlyWhenTheWholeFileIsWritten)
{
    test::TempDir dir;
    const std::string target = dir.file("t.txt");
    test::WriteWholeFile(target, "old\r\n");
    std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    {
        TextFileWriter writer(target);
        ASSERT_TRUE(writer.isOpen());
        writer.write(std::string(300000, 'n'));
        EXPECT_EQ(test::ReadWholeFile(target), "old\r\n") << "not yet replaced";
        ASSERT_TRUE(writer.close());
    }
    EXPECT_EQ(test::ReadWholeFile(target), std::string(300000, 'n'));
    EXPECT_EQ(std::filesystem::status(target).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << "the replaced file's permissions";
    EXPECT_EQ(test::FolderNames(dir.path()), std::vector<std::string>{"t.txt"});

    // Given up, or destroyed without a close: the target is as it was.
    {
        TextFileWriter writer(target);
        writer.write("new");
    }
    {
        TextFileWriter writer(target);
        writer.write("new");
        writer.discard();
        EXPECT_FALSE(writer.close());
    }
    EXPECT_EQ(test::ReadWholeFile(target), std::string(300000, 'n'));
    EXPECT_EQ(test::FolderNames(dir.path()), std::vector<std::string>{"t.txt"});

    // A link stays a link; the file it names is replaced.
    std::filesystem::create_symlink("t.txt", dir.file("link.txt"));
    {
        TextFileWriter writer(dir.file("link.txt"));
        writer.write("through the link");
        ASSERT_TRUE(writer.close());
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.txt")));
    EXPECT_EQ(test::ReadWholeFile(target), "through the link");

    // A folder is no file to write.
    TextFileWriter folder(dir.path().string());
    EXPECT_FALSE(folder.isOpen());
    EXPECT_FALSE(folder.error().empty());
}

TEST(TextFileWriter, AFullDiskFailsAtTheFirstFailedWriteAndLeavesTheTargetAsItWas)
{
    test::TempDir dir;
    const std::string target = dir.file("t.txt");
    test::WriteWholeFile(target, "old\r\n");
    const bool asExpected = test::RunOnAFullDisk(100000, [&] {
        TextFileWriter writer(target);
        if (!writer.isOpen())
            return false;
        int writes = 0;
        while (!writer.failed() && writes < 1000) {
            writer.write(std::string(1000, 'x'));
            ++writes;
        }
        // The first flush beyond the limit fails: at most a buffer's worth after 100000 bytes.
        return writer.failed() && writes < 100 + 140 && !writer.error().empty() && !writer.close();
    });
    EXPECT_TRUE(asExpected);
    EXPECT_EQ(test::ReadWholeFile(target), "old\r\n");
    EXPECT_EQ(test::FolderNames(dir.path()), std::vector<std::string>{"t.txt"});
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
