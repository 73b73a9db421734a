#include "capturefieldlists.h"

// Test
#include <gtest/gtest.h>

// Standard library
#include <cstdio>
#include <sstream>

namespace brondeltest::raw {

using namespace fieldbits;

std::string Field(unsigned kind, unsigned value, unsigned bits, unsigned time)
{
    char line[64];
    std::snprintf(line, sizeof line, "field %u %X %02X %04X\n", kind, value, bits, time);
    return line;
}

// Start, master, slave, control and length of a frame whose start bit came at `time` (32 bits:
// the start field carries the low half, the master address the high half).
std::string Head(unsigned master, unsigned slave, unsigned size, unsigned time,
                 unsigned control)
{
    return Field(0, 1, 0, time & 0xFFFF) + Field(1, master, 0, time >> 16) + Field(2, slave) +
           Field(3, control) + Field(4, size);
}



// Every field of a record in one line: flags (E error, X external event, H highlight), the
// time in hex, then the frame text's head and data entries, each value followed by its mark.
std::string Describe(const FrameRecord &r)
{
    char head[64];
    std::snprintf(head, sizeof head, "%c%c%c %08X %u%c%03X%c%03X%c%X%c%02X%c",
                  r.error ? 'E' : '-', r.extEvent ? 'X' : '-', r.highlight ? 'H' : '-',
                  static_cast<unsigned>(r.time), r.broadcast, r.broadcastMark, r.master,
                  r.masterMark, r.slave, r.slaveMark, r.control, r.controlMark, r.size,
                  r.sizeMark);
    std::string text = head;
    const int entries = r.dataCount < 0 ? 0 : (r.dataCount > 257 ? 257 : r.dataCount);
    for (int i = 0; i < entries; ++i) {
        char entry[4];
        std::snprintf(entry, sizeof entry, "%02X%c", r.data[i], r.dataMark[i]);
        text += entry;
    }
    return text;
}

// The notifications as lines: a frame by Describe, anything else as "note N".
std::vector<std::string> Lines(const std::vector<Notification> &notes)
{
    std::vector<std::string> lines;
    for (const Notification &note : notes)
        lines.push_back(note.code == BQ_NOTE_FRAME ? Describe(note.record)
                                                   : "note " + std::to_string(note.code));
    return lines;
}

std::vector<::brondeltest::Field> FieldsOf(const std::string &lines)
{
    std::vector<::brondeltest::Field> fields;
    std::istringstream in(lines);
    for (std::string word; in >> word;) {
        if (word == "field") {
            unsigned kind = 0, value = 0, bits = 0, time = 0;
            in >> std::dec >> kind >> std::hex >> value >> bits >> time >> std::dec;
            fields.push_back({static_cast<std::uint16_t>(value),
                              static_cast<std::uint16_t>(kind | bits),
                              static_cast<std::uint16_t>(time)});
        } else {
            std::string rest;
            std::getline(in, rest);  // gap MS, overflow: not the fake card's
        }
    }
    return fields;
}

std::vector<RawCase> RawCases()
{
    std::vector<RawCase> cases;
    cases.push_back({"clean two-byte frame",
                     Head(0x190, 0x440, 2, 0x00021000) + Data(0x11) + Data(0x22) + End() +
                         Sentinel(),
                     {"--- 00021000 1 190 440 F 02 11 22 ", "note 3"}});
    cases.push_back({"first byte not acknowledged and sent again",
                     Head(0x190, 0x440, 2, 0x3000) + Data(0x11, A | E) + Data(0x11) + Data(0x22) +
                         End() + Sentinel(),
                     {"--- 00003000 1 190 440 F 02 11a22 ", "note 3"}});
    cases.push_back({"parity error on a data byte, sent again",
                     Head(0x190, 0x440, 3, 0x3000) + Data(0x11) + Data(0x5A, P | E) +
                         Data(0x55) + Data(0x33) + End() + Sentinel(),
                     {"--- 00003000 1 190 440 F 03 11 5Ap33 ", "note 3"}});
    cases.push_back({"end field after one of two bytes",
                     Head(0x190, 0x440, 2, 0x3000) + Data(0x11) + Field(5, 0x99, T | E) +
                         Sentinel(),
                     {"E-- 00003000 1 190 440 F 02 11 99t", "note 3"}});
    cases.push_back({"broadcast with a parity error that is not resent",
                     Field(0, 0, 0, 0x4000) + Field(1, 0x360) + Field(2, 0xFFF) + Field(3, 0xF) +
                         Field(4, 2) + Data(0x20, P | E) + Data(0x05) + End() + Sentinel(),
                     {"--- 00004000 0 360 FFF F 02 20p05 ", "note 3"}});
    cases.push_back({"slave not acknowledged, then the next frame's start field at once",
                     Field(0, 1, 0, 0x1111) + Field(1, 0x190, 0, 0x0002) +
                         Field(2, 0x1A0, A | E) + Field(3, 0xF, E) + Field(0, 1, 0, 0x2222) +
                         Field(1, 0x190, 0, 0x0003) + Field(2, 0x440) + Field(3, 0xF) +
                         Field(4, 1) + Data(0x42) + End() + Sentinel(),
                     {"E-- 00021111 1 190 1A0aF 00 ",
                      // The start field that closed the first frame begins the second.
                      "--- 00032222 1 190 440 F 01 42 ", "note 3"}});
    cases.push_back({"master address with parity and timing, the rest out of step",
                     Field(0, 1, 0, 0x5000) + Field(1, 0x190, P | T | E) + Field(2, 0x440, E) +
                         Field(3, 0xF, E) + Field(4, 1, E) + Data(0x42, E) + Field(5, 0, T | E) +
                         Head(0x1C6, 0x110, 1, 0x6000) + Data(0x31) + End() + Sentinel(),
                     {"E-- 00005000 1 190t000 0 00 ", "--- 00006000 1 1C6 110 F 01 31 ",
                      "note 3"}});
    cases.push_back({"start field with the external trigger event",
                     Field(0, 0, X, 0x7000) + Field(1, 0x110) + Field(2, 0xFFF) + Field(3, 0xF) +
                         Field(4, 0) + End() + Sentinel(),
                     {"-X- 00007000 0 110 FFF F 00 ", "note 3"}});
    cases.push_back({"start field with a timing error",
                     Field(0, 1, T | E, 0x7000) + Field(1, 0x110, E) + Field(2, 0x440, E) +
                         Head(0x110, 0x440, 0, 0x8000) + End() + Sentinel(),
                     {"E-- 00000000 1t000 000 0 00 ", "--- 00008000 1 110 440 F 00 ",
                      "note 3"}});
    cases.push_back({"parity on a start field marks nothing",
                     Field(0, 0, P | E, 0x0001) + Head(0x110, 0x440, 0, 0x9000) + End() +
                         Sentinel(),
                     {"--- 00009000 1 110 440 F 00 ", "note 3"}});
    cases.push_back({"slave not acknowledged with a timing error keeps 'a'",
                     Field(0, 1, 0, 0xA000) + Field(1, 0x190) + Field(2, 0x440, A | T | E) +
                         Field(3, 0xF, E) + Sentinel(),
                     {"E-- 0000A000 1 190 440a0 00 ", "note 3"}});
    cases.push_back({"length with parity and acknowledge: the later mark wins",
                     Field(0, 1, 0, 0xB000) +
                         Field(1, 0x190) + Field(2, 0x440) + Field(3, 0xF) +
                         Field(4, 2, P | A | E) + Sentinel(),
                     {"E-- 0000B000 1 190 440 F 02a", "note 3"}});
    cases.push_back({"first field out of step is dropped",
                     Field(2, 0x440, A | E) + Head(0x190, 0x440, 1, 0xC000) + Data(0x60) + End() +
                         Sentinel(),
                     {"--- 0000C000 1 190 440 F 01 60 ", "note 3"}});
    cases.push_back({"a field of kind 6 in the middle of a frame ends the worker",
                     Field(0, 1, 0, 0xD000) + Field(1, 0x190) + Field(6, 0) +
                         Head(0x190, 0x440, 0, 0xE000) + End(),
                     {"note 3"}});
    cases.push_back({"a field of kind 7 ends the worker",
                     Head(0x190, 0x440, 0, 0xD000) + End() + Field(7, 0) +
                         Head(0x190, 0x440, 0, 0xE000) + End(),
                     {"--- 0000D000 1 190 440 F 00 ", "note 3"}});
    cases.push_back({"slave not acknowledged after a start field with a parity error goes on",
                     // The head never counted the start field, so the slave's acknowledge
                     // error does not make it the unacknowledged-slave frame.
                     Field(0, 1, P | E, 0x1200) + Field(1, 0x190) + Field(2, 0x440, A | E) +
                         Field(3, 0xF) + Field(4, 2) + Data(0x11) + Data(0x22) + End() +
                         Sentinel(),
                     {"E-- 00001200 1 190 440aF 02 11 22 ", "note 3"}});
    cases.push_back({"slave not acknowledged with a timing error behind a start with a parity "
                     "error ends with 't'",
                     // Only after a clean start and master address is it the unacknowledged-
                     // slave frame, whose slave keeps 'a'.
                     Field(0, 1, P | E, 0x1500) + Field(1, 0x190) + Field(2, 0x440, A | T | E) +
                         Field(3, 0xF, E) + Sentinel(),
                     {"E-- 00001500 1 190 440t0 00 ", "note 3"}});
    cases.push_back({"a byte that fails twice shows both failed attempts",
                     Head(0x190, 0x440, 2, 0x1300) + Data(0x11, A | E) + Data(0x11, P | E) +
                         Data(0x11) + Data(0x22) + End() + Sentinel(),
                     {"--- 00001300 1 190 440 F 02 11a11p22 ", "note 3"}});
    cases.push_back({"acknowledge bit alone on a start field marks nothing either",
                     Field(0, 1, A | E, 0x0001) + Head(0x110, 0x440, 0, 0x1400) + End() +
                         Sentinel(),
                     {"--- 00001400 1 110 440 F 00 ", "note 3"}});
    {
        // Each error bit on each head field after the start: the field's mark, error, and
        // the frame ends there; the card marks the rest out of step, and the next frame
        // arrives whole. (The slave's acknowledge error alone is the unacknowledged-slave
        // frame, above.)
        const struct {
            unsigned bit;
            char mark;
        } bits[] = {{P, 'p'}, {A, 'a'}, {T, 't'}, {P | A, 'a'}, {A | T, 't'}};
        const char *names[] = {"", "master", "slave", "control", "length"};
        for (unsigned kind = 1; kind <= 4; ++kind) {
            for (const auto &b : bits) {
                if (kind == 2 && (b.bit & A))
                    continue;
                const unsigned time = 0x20000 + kind * 0x100 + b.bit;
                const unsigned values[] = {1, 0x190, 0x440, 0xF, 2};
                std::string fields = Field(0, 1, 0, time & 0xFFFF);
                for (unsigned k = 1; k <= 4; ++k) {
                    const unsigned bitsHere = k < kind ? 0 : (k == kind ? b.bit | E : E);
                    fields += Field(k, values[k], bitsHere, k == 1 ? time >> 16 : 0);
                }
                fields += Data(0x11, E) + Data(0x22, E) + Field(5, 0, T | E) +
                          Head(0x1C6, 0x110, 1, 0x3000) + Data(0x31) + End() + Sentinel();
                const auto mark = [&](unsigned k) { return k == kind ? b.mark : ' '; };
                char record[64];
                std::snprintf(record, sizeof record, "E-- %08X 1 %03X%c%03X%c%X%c%02X%c", time,
                              0x190, mark(1), kind >= 2 ? 0x440 : 0, mark(2),
                              kind >= 3 ? 0xF : 0, mark(3), kind >= 4 ? 2 : 0, mark(4));
                std::string name = std::string(names[kind]) + " field with status bits " +
                                   std::to_string(b.bit);
                cases.push_back(
                    {name, fields, {record, "--- 00003000 1 1C6 110 F 01 31 ", "note 3"}});
            }
        }
    }
    {
        // 300 clean data fields for a length of 255: the record keeps 257 entries, the
        // assembly counts on, and the next frame arrives whole.
        std::string fields = Head(0x190, 0x440, 0xFF, 0xF000);
        for (unsigned i = 0; i < 300; ++i)
            fields += Data(i & 0xFF);
        fields += End() + Head(0x1C6, 0x110, 1, 0xF100) + Data(0x31) + End() + Sentinel();
        std::string entries;
        for (unsigned i = 0; i < 257; ++i) {
            char entry[4];
            std::snprintf(entry, sizeof entry, "%02X ", i & 0xFF);
            entries += entry;
        }
        cases.push_back({"more data fields than the record holds", fields,
                         // 300 good bytes against a length of 255: the end field is counted
                         // as a short frame's would be, but it has no entry left to go to.
                         {"E-- 0000F000 1 190 440 F FF " + entries,
                          "--- 0000F100 1 1C6 110 F 01 31 ", "note 3"},
                         [](const std::vector<Notification> &notes) {
                             ASSERT_GE(notes.size(), 1u);
                             EXPECT_EQ(notes[0].record.dataCount, 257);
                             EXPECT_EQ(notes[0].record.reserved547, 0);
                         }});
    }
    {
        // 200 bytes, each failing twice before it goes through: 400 entries, of which the
        // record keeps 257; the clean resends are counted but not held. The good bytes are
        // counted on past the record's end, so the end field finds all 200 and the frame is
        // whole.
        std::string fields = Head(0x190, 0x440, 200, 0xF200);
        std::string entries;
        for (unsigned i = 0; i < 200; ++i) {
            fields += Data(i, A | E) + Data(i, P | E) + Data(i);
            char entry[8];
            std::snprintf(entry, sizeof entry, "%02Xa%02Xp", i, i);
            entries += entry;
        }
        entries.resize(257 * 3);
        fields += End() + Head(0x1C6, 0x110, 1, 0xF300) + Data(0x31) + End() + Sentinel();
        cases.push_back({"every byte resent twice: counted on past the record's entries", fields,
                         {"--- 0000F200 1 190 440 F C8 " + entries,
                          "--- 0000F300 1 1C6 110 F 01 31 ", "note 3"},
                         [](const std::vector<Notification> &notes) {
                             ASSERT_GE(notes.size(), 1u);
                             EXPECT_EQ(notes[0].record.dataCount, 257);
                             EXPECT_EQ(notes[0].record.reserved547, 0);
                         }});
    }
    return cases;
}

}  // namespace brondeltest::raw
