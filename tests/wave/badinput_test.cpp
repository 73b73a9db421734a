// Bad input: truncated and damaged files, missing channels, what is no waveform, inputs that
// are no file. Each is refused with a message that says what is wrong, or, when it shows only
// later, ends the stream with that message after the edges before it.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include <gtest/gtest.h>
#include <zip.h>

#include "support/tempdir.h"
#include "wave/samplerate.h"
#include "wavetesting.h"

namespace wave {
namespace {

using test::Fixture;
using test::OpenError;
using test::ReadAll;
using velmora::test::ReadWholeFile;
using velmora::test::TempDir;
using velmora::test::WriteWholeFile;

using Entries = std::vector<std::pair<std::string, std::string>>;

// A zip archive of the entries, as a session's parts.
std::string Zip(const Entries &entries)
{
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, nullptr);
    zip_t *zip = zip_open_from_source(buffer, ZIP_TRUNCATE, nullptr);
    zip_source_keep(buffer);
    for (const auto &[name, content] : entries) {
        char *copy = static_cast<char *>(std::malloc(content.size() + 1));
        std::memcpy(copy, content.data(), content.size());
        zip_file_add(zip, name.c_str(), zip_source_buffer(zip, copy, content.size(), 1), 0);
    }
    zip_close(zip);
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    std::string bytes(std::size_t(size), '\0');
    zip_source_read(buffer, bytes.data(), zip_uint64_t(size));
    zip_source_close(buffer);
    zip_source_free(buffer);
    return bytes;
}

const std::string kMetadata = "[device 1]\ncapturefile=logic-1\ntotal probes=2\n"
                              "samplerate=1 MHz\nprobe1=IEBus\nprobe2=In1\nunitsize=1\n";
const std::string kVcdHeader = "$timescale 1 us $end\n$var wire 1 ! a $end\n$var wire 1 \" b $end\n"
                               "$enddefinitions $end\n";

struct OpenCase {
    const char *what;
    const char *file;
    std::string content;
    std::vector<std::string> channels;
    const char *error;  // after "FILE: "
};

TEST(BadInput, RefusedAtOpenWithTheReason)
{
    const std::string fixture = ReadWholeFile(Fixture("sigrok-demo.sr"));
    const OpenCase cases[] = {
        {"empty VCD", "e.vcd", "", {}, "empty"},
        {"VCD cut in its header", "h.vcd", "$timescale 1 ns $end\n$var wire 1 ! a $end\n", {},
         "truncated in the header (no $enddefinitions)"},
        {"VCD without the channel", "c.vcd", kVcdHeader, {"IEBus"}, "no channel named IEBus (there are a, b)"},
        {"VCD index beyond its channels", "i.vcd", kVcdHeader, {"2"}, "no channel named 2 (there are a, b)"},
        {"VCD of an unknown time scale", "t.vcd", "$timescale 3 weeks $end\n", {},
         "time scale \"3weeks\" is none of 1, 10 or 100 s, ms, us, ns, ps or fs"},
        {"text that is no VCD", "x.vcd", "hello world\n", {},
         "not a value change dump (\"hello\" at byte 0 in the header)"},
        {"session that is no zip", "n.sr", "just text\n", {}, "not a zip archive (a .sr session is one), or cut short"},
        {"session cut short", "s.sr", fixture.substr(0, fixture.size() / 2), {},
         "not a zip archive (a .sr session is one), or cut short"},
        {"session without metadata", "m.sr", Zip({{"version", "2"}, {"logic-1-1", "\1\1"}}), {},
         "no metadata in the archive (not a sigrok session)"},
        {"session without a sample rate", "r.sr",
         Zip({{"metadata", "[device 1]\ncapturefile=logic-1\nprobe1=A\n"}, {"logic-1-1", "\1"}}), {},
         "metadata gives no sample rate"},
        {"session of more probes than its samples hold", "u.sr",
         Zip({{"metadata", "[device 1]\ncapturefile=logic-1\nsamplerate=1 MHz\nprobe9=A\nunitsize=1\n"},
              {"logic-1-1", "\1"}}),
         {}, "metadata: 9 probes do not fit in samples of 1 bytes"},
        {"session with a chunk missing", "k.sr",
         Zip({{"metadata", kMetadata}, {"logic-1-1", "\1"}, {"logic-1-3", "\1"}}), {},
         "chunk missing: logic-1-2"},
        {"session of a newer format", "v.sr", Zip({{"version", "3"}, {"metadata", kMetadata}}), {},
         "session format 3 is newer than this program reads (2)"},
        {"session without the channel", "w.sr", Zip({{"metadata", kMetadata}, {"logic-1-1", "\1"}}),
         {"D0"}, "no channel named D0 (there are IEBus, In1)"},
        {"session without samples", "z.sr", Zip({{"metadata", kMetadata}}), {},
         "no samples in it (no logic-1-1)"},
        {"CSV without a header row", "n.csv", "0.0,1\n0.1,0\n", {},
         "no header row (the time, then a column for each channel)"},
        {"CSV without the channel", "c.csv", "Time [s],Channel 0\n0,1\n", {"IEBus"},
         "no channel named IEBus (there are Channel 0)"},
        {"raw samples without a rate", "r.bin", "\1\0\1", {},
         "raw samples carry no sample rate: give the rate they were taken at"},
        {"bytes of no known format", "what", "\1\2\3\4", {},
         "not a waveform this program reads (VCD, sigrok session .sr, CSV); raw samples need the "
         "rate they were taken at"},
    };
    TempDir dir;
    for (const OpenCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(c.file);
        WriteWholeFile(path, c.content);
        EXPECT_EQ(OpenError(path, c.channels), path + ": " + c.error);
    }
}

struct LaterCase {
    const char *what;
    const char *file;
    std::string content;
    std::vector<std::string> channels;
    std::size_t edges;  // delivered before the error
    const char *error;  // after "FILE: "
};

TEST(BadInput, FoundLaterEndsTheStreamWithTheReason)
{
    const LaterCase cases[] = {
        {"VCD time going back", "b.vcd", kVcdHeader + "#0 0!\n#10 1!\n#20 0!\n#15 1!\n", {}, 2,
         "time goes back from #20 to #15 at byte 104"},
        {"VCD with junk", "j.vcd", kVcdHeader + "#0 0!\n#10 1!\n#20 ?!\n", {}, 1,
         "not a value change: \"?!\" at byte 101"},
        {"VCD cut inside a vector change", "v.vcd", kVcdHeader + "#0 0!\n#10 1!\n#20 b1", {}, 1,
         "truncated at byte 103: a value change without its channel"},
        {"VCD cut inside a comment", "m.vcd", kVcdHeader + "#0 0!\n#10 1!\n$comment cut", {}, 1,
         "ends inside $comment"},
        {"CSV row cut short", "t.csv", "Time [s],A,B\n0,0,0\n0.5,1,1\n1.0,0", {}, 1,
         "truncated in line 4 (2 of 3 columns)"},
        {"CSV value that is no level", "l.csv", "Time [s],A\n0,0\n1,1\n2,2\n", {}, 1,
         "line 4: \"2\" in column 2 is not 0 or 1"},
        {"CSV time going back", "g.csv", "Time [s],A\n0,0\n2,1\n1,0\n", {}, 1, "line 4: the time goes back"},
        {"CSV time that is no number", "n.csv", "Time [s],A\n0,0\n1,1\nsoon,0\n", {}, 1,
         "line 4: time \"soon\" is not a number of seconds"},
        {"session chunk cut inside a sample", "c.sr",
         Zip({{"metadata", "[device 1]\ncapturefile=logic-1\nsamplerate=1 MHz\nprobe9=A\nunitsize=2\n"},
              {"logic-1-1", std::string("\0\0\0\1\0\0\0", 7)}}),
         {"A"}, 2, "logic-1-1 ends inside a sample (truncated)"},
    };
    TempDir dir;
    for (const LaterCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(c.file);
        WriteWholeFile(path, c.content);
        auto source = test::Open(path, c.channels);
        ASSERT_TRUE(source);
        EXPECT_EQ(ReadAll(*source).size(), c.edges);
        EXPECT_TRUE(source->atEnd());
        EXPECT_EQ(source->error(), path + ": " + c.error);
    }
}

// A device, a folder or a missing file is never opened as a waveform; a terminal on standard
// input neither (the reader would wait for typing).
TEST(BadInput, WhatIsNoFileOrPipeIsRefused)
{
    TempDir dir;
    EXPECT_EQ(OpenError("/dev/zero"), "/dev/zero: not a regular file or pipe");
    EXPECT_EQ(OpenError("/dev/null", {}, WaveFormat::Binary, 1'000'000), "/dev/null: not a regular file or pipe");
    EXPECT_EQ(OpenError(dir.path().string()), dir.path().string() + ": a folder");
    EXPECT_EQ(OpenError(dir.file("none.vcd")), dir.file("none.vcd") + ": No such file or directory");
}

// The rate a session was sampled at, held against what a mode needs.
TEST(BadInput, ASampleRateTooLowForTheModeSaysTheRateNeeded)
{
    auto source = test::Open(Fixture("sigrok-demo.sr"));
    ASSERT_TRUE(source);
    EXPECT_EQ(SampleRateProblem(source->sampleRateHz(), 1),
              "sampled at 200 kHz, too slow for mode 1, which needs at least 976 kHz");
}

}  // namespace
}  // namespace wave
