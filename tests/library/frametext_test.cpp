// Frame text and its drawing: the text form, the colour table, the font and the extent.

// Own
#include "brondel.h"

// Test
#include <gtest/gtest.h>

// Standard library
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks two library calls on frame records: one turns a record into a line of text, the other
// draws that line through a table of drawing callbacks. The text tests start from one sample
// record, change a field or two and compare the whole string or its length. The drawing tests pass
// callbacks that write into a recorder, so colours, position, text and call order can be checked
// without a real drawing surface. Each test builds its own record and recorder, so the tests do
// not depend on each other's order.
FrameRecord ExampleRecord()
{
    FrameRecord record{};
    record.seq = 1;
    record.time = 12345;
    record.broadcast = 1;
    record.broadcastMark = ' ';
    record.master = 0x123;
    record.masterMark = ' ';
    record.slave = 0x456;
    record.slaveMark = ' ';
    record.control = 0xF;
    record.controlMark = ' ';
    record.size = 2;
    record.sizeMark = ' ';
    record.data[0] = 0x11;
    record.data[1] = 0x22;
    record.dataMark[0] = ' ';
    record.dataMark[1] = ' ';
    // Sets how many data entries are printed, independently of size: with 0 here and size still 2,
    // the text ends after "02 ".
    record.dataCount = 2;
    return record;
}

std::string TextOf(const FrameRecord &record)
{
    // The non-zero filler means a terminator must come from the call itself, not from a buffer
    // that happened to be zeroed.
    std::vector<char> text(BQ_FRAME_TEXT_SIZE, 'x');
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions need a function that
    // returns void.
    EXPECT_EQ(BQ_MakeFrameText(&record, text.data()), 1);
    return text.data();
}

// One edit to the sample record and the full text it must give; the edit gets a fresh record, so
// cases do not build on each other.
struct TextCase {
    const char *name;
    void (*change)(FrameRecord &);
    const char *expected;
};

const TextCase kTextCases[] = {
    {"example", [](FrameRecord &) {}, "00001 0000012345 1 123 456 F 02 11 22 "},
    {"no data", [](FrameRecord &r) { r.dataCount = 0; }, "00001 0000012345 1 123 456 F 02 "},
    {"negative count", [](FrameRecord &r) { r.dataCount = -5; },
     "00001 0000012345 1 123 456 F 02 "},
    {"acknowledge mark on data", [](FrameRecord &r) { r.dataMark[0] = 'a'; },
     "00001 0000012345 1 123 456 F 02 11a22 "},
    {"timing mark on master", [](FrameRecord &r) { r.masterMark = 't'; },
     "00001 0000012345 1 123t456 F 02 11 22 "},
    {"seq above 99999 widens", [](FrameRecord &r) { r.seq = 123456; },
     "123456 0000012345 1 123 456 F 02 11 22 "},
    {"widest head", [](FrameRecord &r) {
         // Sequence numbers are padded to 5 digits but not cut: this one takes 10, so the head
         // grows from 32 to 37 characters. The time already has 10 places.
         r.seq = 4294967295u;
         r.time = 4294967295u;
         r.dataCount = 0;
     },
     "4294967295 4294967295 1 123 456 F 02 "},
};

TEST(FrameText, TableOfRecords)
{
    for (const TextCase &c : kTextCases) {
        FrameRecord record = ExampleRecord();
        c.change(record);
        EXPECT_EQ(TextOf(record), c.expected) << c.name;
    }
}

TEST(FrameText, HeadAloneIs32Characters)
{
    FrameRecord record = ExampleRecord();
    record.dataCount = 0;
    // Fields with the separator or mark after each: 6 + 11 + 2 + 4 + 4 + 2 + 3 = 32.
    EXPECT_EQ(TextOf(record).size(), 32u);
}

TEST(FrameText, ReplacesOlderText)
{
    std::vector<char> text(BQ_FRAME_TEXT_SIZE, 0);
    // 63 characters against the new 38, so appending to the old text or leaving out the terminator
    // would show.
    std::strcpy(text.data(), "older text that was longer than the new one, much longer indeed");
    FrameRecord record = ExampleRecord();
    BQ_MakeFrameText(&record, text.data());
    EXPECT_STREQ(text.data(), "00001 0000012345 1 123 456 F 02 11 22 ");
}

TEST(FrameText, DamagedCountPrintsAtMost257Entries)
{
    FrameRecord record = ExampleRecord();
    std::memset(record.data, 0xAB, sizeof record.data);
    // The sample record sets only two marks. A zero mark copied into the text would end the string
    // early and spoil the length check.
    std::memset(record.dataMark, ' ', sizeof record.dataMark);
    // The limit itself, the first count above it, a large one and the largest 32-bit signed value.
    for (int count : {257, 258, 100000, 0x7FFFFFFF}) {
        record.dataCount = count;
        const std::string text = TextOf(record);
        // Each entry takes two hex digits and its mark, so the longest text here is 32 + 771 = 803
        // characters.
        EXPECT_EQ(text.size(), 32u + 257u * 3u) << count;
    }
}

// A drawing context that records every call.
struct Recorder {
    std::vector<std::string> calls;
    // Differs from the mode 1 used for drawing, so a missing restore is visible.
    std::int32_t mapMode = 7;
    const FrameFontDescription *font = nullptr;
    std::string drawn;
    std::int32_t drawX = 0;
    std::int32_t drawY = 0;
    std::uint32_t background = 0;
    std::uint32_t textColour = 0;
    std::int32_t bkMode = 0;
};

// The context keeps a pointer to the recorder, which must therefore outlive it. The lambdas
// capture nothing and reach the recorder through their first argument.
DrawContext MakeContext(Recorder &recorder)
{
    DrawContext dc{};
    dc.context = &recorder;
    dc.setBackgroundMode = [](void *c, std::int32_t mode) {
        auto *r = static_cast<Recorder *>(c);
        r->bkMode = mode;
        r->calls.push_back("bkmode");
    };
    dc.setBackgroundColor = [](void *c, std::uint32_t colour) {
        auto *r = static_cast<Recorder *>(c);
        r->background = colour;
        r->calls.push_back("bkcolor");
    };
    dc.setTextColor = [](void *c, std::uint32_t colour) {
        auto *r = static_cast<Recorder *>(c);
        r->textColour = colour;
        r->calls.push_back("textcolor");
    };
    dc.setMapMode = [](void *c, std::int32_t mode) {
        auto *r = static_cast<Recorder *>(c);
        // The previous mode goes back to the caller, which needs it to restore the context
        // afterwards.
        const std::int32_t old = r->mapMode;
        r->mapMode = mode;
        r->calls.push_back("mapmode " + std::to_string(mode));
        return old;
    };
    dc.selectFont = [](void *c, const FrameFontDescription *font) {
        auto *r = static_cast<Recorder *>(c);
        const FrameFontDescription *old = r->font;
        r->font = font;
        r->calls.push_back(font != nullptr ? std::string("font ") + font->face : "font none");
        return old;
    };
    dc.drawText = [](void *c, std::int32_t x, std::int32_t y, const char *text,
                     std::int32_t length) {
        auto *r = static_cast<Recorder *>(c);
        // Copies exactly the length passed in, so a wrong length shows up in the recorded text.
        r->drawn.assign(text, static_cast<std::size_t>(length));
        r->drawX = x;
        r->drawY = y;
        r->calls.push_back("draw");
    };
    // Pretends every character is 8 wide and 16 high, which makes the expected extent simple
    // arithmetic.
    dc.measureText = [](void *c, const char *, std::int32_t length, std::int32_t *w,
                        std::int32_t *h) {
        static_cast<Recorder *>(c)->calls.push_back("measure");
        *w = length * 8;
        *h = 16;
    };
    return dc;
}

struct ColourCase {
    int highlight, error, extEvent, selected;
    std::uint32_t background, text;
};

// The rows fix the precedence: selected, then highlight, then error, then extEvent, then black on
// white. With highlight, error and extEvent all set and selected 0, the background is 0x00FF00.
const ColourCase kColourCases[] = {
    {0, 0, 0, 0, 0xFFFFFF, 0x000000},
    {1, 1, 1, 0, 0x00FF00, 0x000000},
    {1, 1, 1, 1, 0xFF0000, 0xFFFFFF},
    {0, 0, 0, 1, 0xFF0000, 0xFFFFFF},
    {0, 1, 1, 0, 0x0000FF, 0xFFFFFF},
    {0, 0, 1, 0, 0x00FFFF, 0x000000},
    {0, 0, 1, 2, 0x00FFFF, 0x000000},  // only 1 means selected
};

TEST(DrawFrameText, ColoursByTheFirstRowThatApplies)
{
    for (const ColourCase &c : kColourCases) {
        FrameRecord record = ExampleRecord();
        record.highlight = c.highlight;
        record.error = c.error;
        record.extEvent = c.extEvent;
        Recorder recorder;
        DrawContext dc = MakeContext(recorder);
        std::int32_t x = 0;
        std::int32_t y = 0;
        EXPECT_EQ(BQ_DrawFrameText(&record, &dc, 6400, 12, &x, &y, c.selected), 1);
        EXPECT_EQ(recorder.background, c.background);
        EXPECT_EQ(recorder.textColour, c.text);
        EXPECT_EQ(recorder.bkMode, BQ_BKMODE_OPAQUE);
    }
}

TEST(DrawFrameText, ExtentReturnedFromANonZeroPositionAndModesRestored)
{
    FrameRecord record = ExampleRecord();
    Recorder recorder;
    DrawContext dc = MakeContext(recorder);
    std::int32_t x = 40;
    std::int32_t y = 25;
    // x and y carry the position in and the extent out. The width comes back as 38 * 8 = 304, not
    // 344, so the starting 40 is not added.
    BQ_DrawFrameText(&record, &dc, 6400, 12, &x, &y, 0);
    EXPECT_EQ(recorder.drawX, 40);
    EXPECT_EQ(recorder.drawY, 25);
    EXPECT_EQ(recorder.drawn, "00001 0000012345 1 123 456 F 02 11 22 ");
    EXPECT_EQ(x, 38 * 8);
    EXPECT_EQ(y, 16);
    // Without an open card there is no frame font: the context's own is used.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"bkmode", "bkcolor", "textcolor",
                                                        "mapmode 1", "draw", "measure",
                                                        "mapmode 7"}));
    EXPECT_EQ(recorder.mapMode, 7);
}

}  // namespace
