// A scenario of the simulated bus: its mode and seed, the units on it, the frames they send
// and answer, error rates, external trigger input changes, bus faults and the raw field list.
// The text format is described in scenarios/README.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cardsim {

// Every time in a scenario (milliseconds) is at most this, about eleven and a half days, so
// that the bus's microsecond values and their sums stay far from overflow.
constexpr long long kMaxScenarioMs = 1'000'000'000;
// At most this many header retries.
constexpr unsigned kMaxHeaderRetries = 100;
// Scenario files are read up to this size.
constexpr std::size_t kMaxScenarioBytes = std::size_t(16) << 20;

// A destination that stands for the card's own address as its chip is set up at send time.
constexpr std::uint16_t CardAddress = 0x1000;

struct ScenarioUnit {
    std::uint16_t address = 0;
    std::string name;
    bool present = true;
};

// One data byte of a frame to send: a fixed value, or a fresh random byte per frame.
struct DataByte {
    std::uint8_t value = 0;
    bool random = false;
};

struct PeriodicFrame {
    std::uint16_t from = 0;
    std::uint16_t to = 0;  // an address, or CardAddress
    bool broadcast = false;
    std::uint8_t control = 0xF;
    std::vector<DataByte> data;
    double periodMs = 1000;
    double jitterMs = 0;  // each frame comes up to this much later than its period says
    double startMs = 0;   // the first frame
    std::uint32_t count = 0;  // frames per cycle; 0 = without end
    double cycleMs = 0;       // with a count: the group starts again every cycle (0 = once)
};

// A unit that answers frames sent to it.
struct ReplyRule {
    std::uint16_t by = 0;                    // the answering unit (the request's destination)
    std::optional<std::uint16_t> from;       // the requesting master; empty = any
    std::optional<std::uint8_t> control;     // the request's control bits; empty = any
    std::vector<std::uint8_t> match;         // the request's first data bytes
    std::uint8_t answerControl = 0xF;
    std::vector<DataByte> answerData;
    bool answerBroadcast = false;
    double delayMinMs = 4;
    double delayMaxMs = 8;
};

// Chance per frame of each error kind.
struct ErrorRates {
    double parity = 0;
    double ack = 0;
    double timing = 0;
};

struct TriggerChange {
    double atMs = 0;
    unsigned input = 1;  // 1..8
    bool level = false;
};

struct TriggerPulse {
    unsigned input = 1;
    double periodMs = 1000;
    double widthMs = 1;
    double startMs = 0;
    bool level = true;  // the level during the pulse; the input rests at the other level
};

struct BusFault {
    double atMs = 0;
    // The chip's event: receive stopped 7, 11 or 12; receive buffer full 5 or 9.
    std::uint8_t code = 12;
    // Above 0: no event; the bus line is held busy this long and no frame can start.
    double holdMs = 0;
};

struct RawItem {
    enum class Kind { Field, Gap, Overflow };
    Kind kind = Kind::Field;
    std::uint16_t value = 0;
    std::uint16_t status = 0;  // the kind in bits 0..2 and the status bits
    std::uint16_t time = 0;
    double gapMs = 0;
};

struct Scenario {
    std::string name;  // the file name, or "default"
    unsigned mode = 1;
    std::uint64_t seed = 1;
    unsigned headerRetries = 3;  // retries of a header that was not acknowledged
    double retryMs = 25;
    std::vector<ScenarioUnit> units;
    std::vector<PeriodicFrame> periodic;
    std::vector<ReplyRule> replies;
    ErrorRates errors;
    std::vector<TriggerChange> triggerChanges;
    std::vector<TriggerPulse> triggerPulses;
    std::vector<BusFault> faults;
    std::vector<RawItem> raw;

    const ScenarioUnit *unit(std::uint16_t address) const;
};

// Parses scenario text; on a fault returns false with *error = "NAME:LINE: what is wrong".
// Lines end at LF, CR LF or a lone CR.
bool ParseScenario(const std::string &text, const std::string &name, Scenario *scenario,
                   std::string *error);
// Reads and parses a file; "NAME:0: cannot read the file" when it cannot be read (or is a
// folder), and "NAME:LINE: ..." at the line where a file longer than kMaxScenarioBytes goes
// beyond that size.
bool LoadScenarioFile(const std::string &path, Scenario *scenario, std::string *error);
// The built-in default scenario's text (also shipped as scenarios/default.scn).
const std::string &DefaultScenarioText();

}  // namespace cardsim
