// Turns the bus line's level changes (channel 0 of the edges) into the fields the analyser
// card records: kind, value, the parity, acknowledge, timing and error bits, and each field's
// time under the card's stamping rule (cardfield.h), at the moment the card would record it.
//
// - A start bit is recognised by the length of its driven part; any other pulse outside a
//   frame starts none and is thrown away (counted).
// - A bit is a drive edge and a driven part: short for a 1, long for a 0. A bit whose driven
//   part or whose distance from the bit before lies outside the mode's windows (bustiming.h) is
//   a timing error of its field; the field keeps the value read. A timing error in a data byte
//   ends the frame there, as on the card.
// - Levels shorter than the glitch time are filtered out (counted).
// - A frame ends after its last byte (the end field follows one bit later), after a refused
//   header, control or length field, at a timing error in a data byte, or when its line falls
//   idle, a new start bit comes or the waveform ends first: then it is reported cut off, as the
//   card reports one (the field in progress with a timing error, or the end field marked as an
//   error when bytes are missing).
// - With the mode unknown (kAutoMode) the first start bit's following bit lengths choose it;
//   it holds from then on, as one bus runs one mode.
//
// Not thread-safe; one decoder per waveform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wave/bustiming.h"
#include "wave/cardfield.h"
#include "wave/edges.h"
#include "wave/polarity.h"

namespace wave {

constexpr int kAutoMode = -1;
// Pulses shorter than this are noise on every mode's line (the shortest level of a bit is
// several microseconds).
constexpr double kDefaultGlitchUs = 1.0;

struct DecoderOptions {
    int mode = 1;  // 0, 1, 2 or kAutoMode
    Polarity polarity = Polarity::Auto;
    double glitchUs = kDefaultGlitchUs;
};

// What the decoder saw, and what it threw away.
struct DecoderCounts {
    std::uint64_t frames = 0;        // start bits recognised
    std::uint64_t fields = 0;        // fields handed on
    std::uint64_t cutOff = 0;        // frames that ended before their last field
    std::uint64_t timingErrors = 0;  // fields marked with a timing error (end fields aside)
    std::uint64_t glitches = 0;      // levels shorter than the glitch time
    std::uint64_t strayPulses = 0;   // pulses that belong to no frame
};

class BitDecoder {
public:
    explicit BitDecoder(const DecoderOptions &options);

    // The levels before the first edge; with Polarity::Auto the line is released at them.
    void begin(std::uint32_t initialLevels);
    // Takes the next edges, in time order; appends the fields that complete to `out`.
    void feed(const Edge *edges, std::size_t count, std::vector<TimedField> &out);
    // No edge comes before `timeNs`: closes a frame whose line has fallen idle meanwhile.
    void advanceTo(std::uint64_t timeNs, std::vector<TimedField> &out);
    // The waveform ended at `timeNs`: a frame still open is reported cut off.
    void finish(std::uint64_t timeNs, std::vector<TimedField> &out);

    const DecoderCounts &counts() const { return counts_; }
    // 0, 1 or 2; kAutoMode until a frame has shown it.
    int mode() const { return mode_; }

private:
    enum class Phase {
        Idle,       // waiting for a start bit
        Detecting,  // auto mode: a start bit and the bits after it, until they show the mode
        InFrame,    // reading a frame's bits
        After,      // the frame ended; its line may still carry bits nobody reads
    };
    struct Pulse {
        std::uint64_t startNs;
        std::uint64_t driveNs;
    };
    struct Nanoseconds {  // the mode's timing in nanoseconds
        std::uint64_t bit, preparation, boundary, idleGap;
        std::uint64_t oneMin, zeroMax, periodMin, periodMax, startMin, startMax;
    };

    void useMode(int mode);
    void transition(std::uint64_t timeNs, bool driven, std::vector<TimedField> &out);
    void pulse(const Pulse &p, std::vector<TimedField> &out);
    void detectMode(std::vector<TimedField> &out);
    void beginFrame(const Pulse &p);
    void bit(const Pulse &p, std::vector<TimedField> &out);
    void finishField(std::vector<TimedField> &out);
    void finishHeaderField(std::vector<TimedField> &out, std::uint16_t kind, std::uint32_t value,
                           std::uint16_t timing);
    void finishDataField(std::vector<TimedField> &out, std::uint32_t value, std::uint16_t timing);
    void endField(std::vector<TimedField> &out, bool bytesMissing);
    // Closes the frame before its end: the line fell idle, a start bit came, the waveform ended.
    void cutFrame(std::vector<TimedField> &out);
    void closeIdleLine(std::uint64_t timeNs, std::vector<TimedField> &out);
    void addField(std::vector<TimedField> &out, std::uint64_t atNs, std::uint16_t kind,
              std::uint16_t value, std::uint16_t bits, std::uint16_t time);

    DecoderOptions options_;
    int mode_ = kAutoMode;
    Nanoseconds ns_{};
    std::uint64_t glitchNs_ = 0;
    std::uint32_t idleLevel_ = 0;  // channel 0's level on a released line

    // The glitch filter: the line as sampled, and a change that has not yet lasted long enough.
    bool rawDriven_ = false;
    bool driven_ = false;
    bool changePending_ = false;
    std::uint64_t changeNs_ = 0;

    Phase phase_ = Phase::Idle;
    std::uint64_t driveStartNs_ = 0;
    std::uint64_t lastDriveEndNs_ = 0;
    std::vector<Pulse> detecting_;

    // The frame being read.
    std::uint64_t frameStartNs_ = 0;
    std::uint64_t previousBitNs_ = 0;  // drive edge of the bit before
    std::uint64_t startDriveEndNs_ = 0;
    std::uint64_t fieldEndNs_ = 0;     // end of the last bit read
    int fieldIndex_ = 0;               // 0 start, 1 master, 2 slave, 3 control, 4 length, 5 data
    unsigned fieldBits_ = 0;
    std::uint32_t fieldValue_ = 0;
    bool fieldMistimed_ = false;
    bool individual_ = true;
    bool failing_ = false;
    bool headerRefused_ = false;
    unsigned length_ = 0;
    unsigned attempts_ = 0;
    unsigned goodBytes_ = 0;

    DecoderCounts counts_;
};

}  // namespace wave
