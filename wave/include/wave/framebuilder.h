// The fields of one frame on the bus, as the card records them: a pure function of the frame,
// the errors planned for it and the mode's timing. The simulated bus puts them into the card's
// field buffer; the bit encoder draws the same fields as bits, so both take the same time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wave/bustiming.h"
#include "wave/cardfield.h"

namespace wave {

// A frame as its master sends it.
struct FrameContent {
    bool broadcast = false;  // broadcast bit 0
    std::uint16_t master = 0;
    std::uint16_t slave = 0;
    std::uint8_t control = 0xF;
    // The message bytes; their count is also the length field (256 goes out as 0).
    const std::uint8_t *data = nullptr;
    std::size_t size = 0;
    // The addressed unit is there and acknowledges (broadcasts need no answer).
    bool slaveAnswers = true;
};

// A frame's fields by index: 0 start, 1 master, 2 slave, 3 control, 4 length, and
// kFirstDataField + k the data byte k.
constexpr int kFirstDataField = 5;

// Which fields go wrong, and how: a wrong parity bit (field::Parity), a missing acknowledge
// (field::Ack; in an individual frame only) or a bit the card cannot time (field::Timing). A
// data byte goes wrong on its first attempt; the resend that follows in an individual frame is
// clean.
class ErrorPlan {
public:
    void clear() { marks_.clear(); }
    void add(int field, std::uint16_t bits);
    std::uint16_t at(int field) const;
    bool empty() const { return marks_.empty(); }

private:
    struct Mark {
        int field;
        std::uint16_t bits;
    };
    std::vector<Mark> marks_;
};

struct FrameOutcome {
    std::uint64_t endUs = 0;   // the end of the frame's last field
    bool acknowledged = true;  // no field went unanswered
    bool complete = true;      // every byte went out
    // A refusal that a master answers by sending the frame again later (a header nobody
    // answered, a defined control code or a length that was refused).
    bool retry = false;
};

// True for the control codes that a unit acknowledges.
bool DefinedControl(std::uint8_t control);

class FrameBuilder {
public:
    explicit FrameBuilder(const ModeTiming &timing) : timing_(timing) {}

    // Fills `fields` (emptied first; its storage is kept) with the frame starting at
    // `startUs`, each field at the time the card records it.
    FrameOutcome build(const FrameContent &frame, const ErrorPlan &errors, std::uint64_t startUs,
                       std::vector<TimedField> &fields);

private:
    void startField();
    void masterField();
    void slaveField();
    void controlAfterRefusedHeader();
    bool controlField();
    bool lengthField();
    void dataFields();
    void endField(bool bytesMissing);

    // A field ending at `at_`; `bits` are its error bits.
    void addField(std::uint16_t kind, std::uint16_t value, std::uint16_t bits, std::uint16_t time,
              bool isEndField = false);
    std::uint16_t timeNow() const;
    // The parity or acknowledge error of a header field (`index`) that an individual frame
    // refuses; the bits tell which, a parity error before a missing acknowledge.
    std::uint16_t refusal(int index, bool refused) const;
    // A header field went unanswered: the frame ends here, sent again later when `retry`.
    void giveUp(bool retry);

    const ModeTiming &timing_;
    // One build's state.
    const FrameContent *frame_ = nullptr;
    const ErrorPlan *errors_ = nullptr;
    std::vector<TimedField> *fields_ = nullptr;
    double at_ = 0;               // the end of the field being built
    std::uint32_t stamp_ = 0;     // the card's timer at the start bit
    bool individual_ = true;
    bool failing_ = false;        // a field went wrong: the rest carry the error bit
    bool masterBad_ = false;
    bool headerRefused_ = false;  // nobody acknowledged the slave address
    FrameOutcome outcome_;
};

}  // namespace wave
