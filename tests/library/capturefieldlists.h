// The capture rules as field lists, in the raw-field lines of a scenario, with the records
// the capture makes of them: one table that the library's tests run through the whole card
// path (the simulated card's raw fields) and through the frame assembly alone (the scripted
// fake card).
#pragma once

// Own
#include "brondel.h"
#include "fakecard.h"
#include "testsupport.h"

// Standard library
#include <functional>
#include <string>
#include <vector>

namespace brondeltest::raw {

namespace fieldbits {
constexpr unsigned P = 0x08;  // parity error
constexpr unsigned A = 0x10;  // acknowledge error
constexpr unsigned T = 0x20;  // timing error; on a data field the end of the frame
constexpr unsigned X = 0x40;  // external trigger event on a start field
constexpr unsigned E = 0x80;  // error
}  // namespace fieldbits

// One raw field line: "field KIND VALUE BITS TIME".
std::string Field(unsigned kind, unsigned value, unsigned bits = 0, unsigned time = 0);
// Start, master, slave, control and length of a frame whose start bit came at `time` (32 bits:
// the start field carries the low half, the master address the high half).
std::string Head(unsigned master, unsigned slave, unsigned size, unsigned time,
                 unsigned control = 0xF);
inline std::string Data(unsigned value, unsigned bits = 0) { return Field(5, value, bits); }
inline std::string End() { return Field(5, 0, fieldbits::T); }
inline std::string Gap(double ms) { return "gap " + std::to_string(ms) + "\n"; }
// A field of kind 6: the worker ends with notification 3.
inline std::string Sentinel() { return Field(6, 0); }
inline std::string RawScenario(const std::string &fields) { return "raw\n" + fields + "end\n"; }
// The fields of raw field lines, for the fake card; gaps are left out.
std::vector<::brondeltest::Field> FieldsOf(const std::string &lines);

// Every field of a record in one line: flags (E error, X external event, H highlight), the
// time in hex, then the frame text's head and data entries, each value followed by its mark.
std::string Describe(const FrameRecord &r);
// The notifications as lines: a frame by Describe, anything else as "note N".
std::vector<std::string> Lines(const std::vector<Notification> &notes);

struct RawCase {
    std::string label;
    std::string fields;
    std::vector<std::string> notes;  // what BQ_RecvFrom hands out, in order
    std::function<void(const std::vector<Notification> &)> check = {};
};

// Field lists that each end the worker (a field of kind 6 or 7 at the end), so that
// notification 3 marks the point by which every frame before it has been dealt with.
std::vector<RawCase> RawCases();

}  // namespace brondeltest::raw
