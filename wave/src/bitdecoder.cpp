#include "wave/bitdecoder.h"

// Standard library
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace wave {

namespace {

std::uint64_t Ns(double us) { return static_cast<std::uint64_t>(std::llround(us * 1000.0)); }

bool ParityBit(std::uint32_t value) { return (std::popcount(value) & 1) != 0; }

std::uint16_t Low16(std::uint64_t us) { return static_cast<std::uint16_t>(us & 0xFFFF); }
std::uint16_t High16(std::uint64_t us)
{
    return static_cast<std::uint16_t>((static_cast<std::uint32_t>(us) >> 16) & 0xFFFF);
}

constexpr int kFirstData = 5;
// Bits of each field: the broadcast bit (with the start bit before it), master, slave,
// control, length, a data byte.
constexpr unsigned kFieldBits[] = {1, kMasterBits, kSlaveBits, kControlBits, kLengthBits,
                                   kDataBits};
// Of those, the bits of each field's value.
constexpr unsigned kValueBits[] = {1, 12, 12, 4, 8, 8};
constexpr std::uint16_t kFieldKinds[] = {field::Start, field::Master, field::Slave,
                                         field::Control, field::Length, field::Data};
// A released line longer than this many bits inside a frame: the frame has ended.
constexpr std::uint64_t kIdleGapBits = 2;
// Auto mode: the start bit and this many pulses after it choose the mode.
constexpr std::size_t kDetectPulses = 9;
// A length field of 0 stands for 256 bytes when bytes follow it.
constexpr unsigned kLongestMessage = 256;

}  // namespace

BitDecoder::BitDecoder(const DecoderOptions &options) : options_(options)
{
    glitchNs_ = options.glitchUs > 0 ? Ns(options.glitchUs) : 0;
    if (options.mode >= 0 && options.mode < static_cast<int>(kModeCount)) {
        useMode(options.mode);
        return;
    }
    // Until a frame shows the mode, any mode's start bit may begin one.
    ns_.startMin = std::numeric_limits<std::uint64_t>::max();
    for (const ModeTiming &t : kModeTiming) {
        ns_.startMin = std::min(ns_.startMin, Ns(t.startDrive().minUs));
        ns_.startMax = std::max(ns_.startMax, Ns(t.startDrive().maxUs));
        ns_.idleGap = std::max(ns_.idleGap, kIdleGapBits * Ns(t.bitUs));
    }
}

void BitDecoder::useMode(int mode)
{
    mode_ = mode;
    const ModeTiming &t = kModeTiming[mode];
    ns_.bit = Ns(t.bitUs);
    ns_.preparation = Ns(t.preparationUs);
    ns_.boundary = Ns(t.oneZeroBoundaryUs());
    ns_.idleGap = kIdleGapBits * ns_.bit;
    ns_.oneMin = Ns(t.oneDrive().minUs);
    ns_.zeroMax = Ns(t.zeroDrive().maxUs);
    ns_.periodMin = Ns(t.bitPeriod().minUs);
    ns_.periodMax = Ns(t.bitPeriod().maxUs);
    ns_.startMin = Ns(t.startDrive().minUs);
    ns_.startMax = Ns(t.startDrive().maxUs);
}

void BitDecoder::begin(std::uint32_t initialLevels)
{
    const std::uint32_t level = initialLevels & 1;
    switch (options_.polarity) {
    case Polarity::IdleLow: idleLevel_ = 0; break;
    case Polarity::IdleHigh: idleLevel_ = 1; break;
    case Polarity::Auto: idleLevel_ = level; break;
    }
    rawDriven_ = driven_ = level != idleLevel_;
    driveStartNs_ = 0;
}

void BitDecoder::feed(const Edge *edges, std::size_t count, std::vector<TimedField> &out)
{
    for (std::size_t i = 0; i < count; ++i) {
        const Edge &e = edges[i];
        const bool raw = (e.levels & 1) != idleLevel_;
        if (raw == rawDriven_)
            continue;  // another channel changed, or the same level again
        rawDriven_ = raw;
        if (glitchNs_ == 0) {
            transition(e.timeNs, raw, out);
            continue;
        }
        if (changePending_) {
            if (e.timeNs - changeNs_ < glitchNs_) {
                // Back before the change had lasted: the short level never was.
                changePending_ = false;
                ++counts_.glitches;
                continue;
            }
            transition(changeNs_, !driven_, out);
        }
        changePending_ = true;
        changeNs_ = e.timeNs;
    }
}

void BitDecoder::advanceTo(std::uint64_t timeNs, std::vector<TimedField> &out)
{
    if (changePending_ && timeNs >= changeNs_ + glitchNs_) {
        changePending_ = false;
        transition(changeNs_, !driven_, out);
    }
    if (phase_ == Phase::Idle)
        return;
    if (!driven_ && timeNs > lastDriveEndNs_ + ns_.idleGap)
        closeIdleLine(timeNs, out);
    else if (driven_ && timeNs > driveStartNs_ + ns_.startMax && phase_ == Phase::InFrame)
        cutFrame(out);  // held driven longer than any bit: the pulse is thrown away at its end
}

void BitDecoder::finish(std::uint64_t timeNs, std::vector<TimedField> &out)
{
    advanceTo(timeNs, out);
    if (phase_ == Phase::Detecting)
        detectMode(out);
    if (phase_ == Phase::InFrame)
        cutFrame(out);
    phase_ = Phase::Idle;
}

void BitDecoder::transition(std::uint64_t timeNs, bool driven, std::vector<TimedField> &out)
{
    driven_ = driven;
    if (driven) {
        if (phase_ != Phase::Idle && timeNs > lastDriveEndNs_ + ns_.idleGap)
            closeIdleLine(timeNs, out);
        driveStartNs_ = timeNs;
        return;
    }
    lastDriveEndNs_ = timeNs;
    pulse(Pulse{driveStartNs_, timeNs - driveStartNs_}, out);
}

void BitDecoder::closeIdleLine(std::uint64_t timeNs, std::vector<TimedField> &out)
{
    (void)timeNs;
    if (phase_ == Phase::Detecting)
        detectMode(out);
    if (phase_ == Phase::InFrame)
        cutFrame(out);
    phase_ = Phase::Idle;
}

void BitDecoder::pulse(const Pulse &p, std::vector<TimedField> &out)
{
    const bool startLength = p.driveNs >= ns_.startMin && p.driveNs <= ns_.startMax;
    switch (phase_) {
    case Phase::Idle:
    case Phase::After:
        if (!startLength) {
            ++counts_.strayPulses;
        } else if (mode_ == kAutoMode) {
            detecting_.assign(1, p);
            phase_ = Phase::Detecting;
        } else {
            beginFrame(p);
        }
        return;
    case Phase::Detecting:
        detecting_.push_back(p);
        if (detecting_.size() >= kDetectPulses)
            detectMode(out);
        return;
    case Phase::InFrame:
        if (startLength) {
            cutFrame(out);
            beginFrame(p);
        } else {
            bit(p, out);
        }
        return;
    }
}

void BitDecoder::detectMode(std::vector<TimedField> &out)
{
    std::vector<Pulse> pulses = std::move(detecting_);
    detecting_.clear();
    phase_ = Phase::Idle;
    // The distances between the drive edges of the bits after the broadcast bit.
    std::vector<std::uint64_t> periods;
    for (std::size_t i = 2; i < pulses.size(); ++i)
        periods.push_back(pulses[i].startNs - pulses[i - 1].startNs);
    int best = kAutoMode;
    if (periods.size() >= 3) {
        std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
        const double median = static_cast<double>(periods[periods.size() / 2]) / 1000.0;
        double nearest = std::numeric_limits<double>::max();
        for (unsigned m = 0; m < kModeCount; ++m) {
            const ModeTiming &t = kModeTiming[m];
            const double distance = std::abs(std::log(median / t.bitUs));
            if (distance < nearest && t.bitPeriod().contains(median) &&
                t.startDrive().contains(static_cast<double>(pulses[0].driveNs) / 1000.0)) {
                nearest = distance;
                best = static_cast<int>(m);
            }
        }
    }
    if (best == kAutoMode) {
        counts_.strayPulses += pulses.size();
        return;
    }
    useMode(best);
    for (const Pulse &p : pulses)
        pulse(p, out);
}

void BitDecoder::beginFrame(const Pulse &p)
{
    ++counts_.frames;
    phase_ = Phase::InFrame;
    frameStartNs_ = p.startNs;
    startDriveEndNs_ = p.startNs + p.driveNs;
    previousBitNs_ = p.startNs;
    fieldEndNs_ = startDriveEndNs_;
    fieldIndex_ = 0;
    fieldBits_ = 0;
    fieldValue_ = 0;
    fieldMistimed_ = false;
    individual_ = true;
    failing_ = false;
    headerRefused_ = false;
    length_ = 0;
    attempts_ = 0;
    goodBytes_ = 0;
}

void BitDecoder::bit(const Pulse &p, std::vector<TimedField> &out)
{
    const bool one = p.driveNs < ns_.boundary;
    bool inTime = one ? p.driveNs >= ns_.oneMin : p.driveNs <= ns_.zeroMax;
    if (fieldIndex_ == 0) {
        // The broadcast bit follows the start bit's released end.
        inTime = inTime && p.startNs - startDriveEndNs_ <= ns_.periodMax;
    } else {
        const std::uint64_t period = p.startNs - previousBitNs_;
        inTime = inTime && period >= ns_.periodMin && period <= ns_.periodMax;
    }
    previousBitNs_ = p.startNs;
    fieldValue_ = (fieldValue_ << 1) | (one ? 1u : 0u);
    ++fieldBits_;
    fieldMistimed_ = fieldMistimed_ || !inTime;
    // The bit began a preparation period before its drive edge.
    fieldEndNs_ = p.startNs - std::min(p.startNs, ns_.preparation) + ns_.bit;
    if (fieldBits_ == kFieldBits[fieldIndex_])
        finishField(out);
}

void BitDecoder::finishField(std::vector<TimedField> &out)
{
    const std::uint16_t timing = fieldMistimed_ ? field::Timing : 0;
    const std::uint32_t value = fieldValue_;
    const int index = fieldIndex_;
    fieldIndex_ = std::min(fieldIndex_ + 1, kFirstData);
    fieldBits_ = 0;
    fieldValue_ = 0;
    fieldMistimed_ = false;
    const std::uint64_t startUs = frameStartNs_ / 1000;
    switch (index) {
    case 0:
        individual_ = (value & 1) != 0;
        addField(out, fieldEndNs_, field::Start, static_cast<std::uint16_t>(value & 1), timing,
             Low16(startUs));
        failing_ = failing_ || timing;
        return;
    case 1: {
        const std::uint32_t address = value >> 1;
        const std::uint16_t bits =
            timing | (ParityBit(address) != ((value & 1) != 0) ? field::Parity : 0);
        addField(out, fieldEndNs_, field::Master, static_cast<std::uint16_t>(address), bits,
             High16(startUs));
        failing_ = failing_ || bits;
        return;
    }
    case 2:
    case 3:
    case 4:
        finishHeaderField(out, kFieldKinds[index], value, timing);
        return;
    default:
        finishDataField(out, value, timing);
        return;
    }
}

void BitDecoder::finishHeaderField(std::vector<TimedField> &out, std::uint16_t kind,
                                   std::uint32_t bits, std::uint16_t timing)
{
    // The field's value, its parity bit and its acknowledge bit (1: nobody acknowledged).
    const std::uint32_t value = bits >> 2;
    const bool wrongParity = ParityBit(value) != (((bits >> 1) & 1) != 0);
    const bool notAcknowledged = (bits & 1) != 0;
    const std::uint16_t time = Low16(fieldEndNs_ / 1000);
    if (kind == field::Control && headerRefused_) {
        // Nobody answered the header: the master sends its control bits and gives up.
        addField(out, fieldEndNs_, kind, static_cast<std::uint16_t>(value), timing, time);
        phase_ = Phase::After;
        return;
    }
    const bool refused = individual_ && notAcknowledged;
    std::uint16_t faults = timing | (wrongParity ? field::Parity : 0);
    if (refused && !wrongParity)
        faults |= field::Ack;  // a parity error already tells why
    addField(out, fieldEndNs_, kind, static_cast<std::uint16_t>(value), faults, time);
    failing_ = failing_ || faults;
    if (kind == field::Slave)
        headerRefused_ = refused;
    else if (refused)
        phase_ = Phase::After;
    if (kind == field::Length)
        length_ = value;
}

void BitDecoder::finishDataField(std::vector<TimedField> &out, std::uint32_t bits,
                                 std::uint16_t timing)
{
    const std::uint32_t value = bits >> 2;
    const bool wrongParity = ParityBit(value) != (((bits >> 1) & 1) != 0);
    const bool notAcknowledged = individual_ && (bits & 1) != 0;
    ++attempts_;
    const std::uint16_t faults =
        timing | (wrongParity ? field::Parity : (notAcknowledged ? field::Ack : 0));
    addField(out, fieldEndNs_, field::Data, static_cast<std::uint16_t>(value), faults,
         Low16(fieldEndNs_ / 1000));
    if (timing) {
        // The card loses the frame here and takes this byte as its end.
        failing_ = true;
        phase_ = Phase::After;
        return;
    }
    // An individual frame sends a refused byte again; a broadcast goes on.
    if (!(individual_ && (wrongParity || notAcknowledged)))
        ++goodBytes_;
    const unsigned expected = length_ ? length_ : kLongestMessage;
    if (goodBytes_ >= expected) {
        endField(out, false);
        phase_ = Phase::After;
    } else if (attempts_ == kModeTiming[mode_].maxBytes) {
        // The mode's byte limit: the rest would follow in later frames.
        if (!failing_)
            endField(out, true);
        phase_ = Phase::After;
    }
}

void BitDecoder::endField(std::vector<TimedField> &out, bool bytesMissing)
{
    // One bit after the last byte the line has fallen idle and the card closes the frame.
    const std::uint64_t atNs = fieldEndNs_ + ns_.bit;
    const std::uint16_t bits =
        field::Data | field::Timing | (bytesMissing || failing_ ? field::Error : 0);
    out.push_back(TimedField{atNs / 1000, CardField{0, bits, Low16(atNs / 1000)}});
    ++counts_.fields;
}

void BitDecoder::cutFrame(std::vector<TimedField> &out)
{
    phase_ = Phase::Idle;
    if (fieldIndex_ >= kFirstData) {
        // In the data: the end field closes the frame, an error when bytes are missing.
        const bool partial = fieldBits_ > 0;
        const unsigned expected =
            length_ ? length_ : (partial || attempts_ > 0 ? kLongestMessage : 0);
        const bool missing = partial || goodBytes_ < expected;
        if (missing)
            ++counts_.cutOff;
        // After an error in the head the card has ended the frame already.
        if (!failing_)
            endField(out, missing);
        return;
    }
    ++counts_.cutOff;
    if (failing_)
        return;
    // The field in progress never completed: the card loses the frame's timing there.
    const std::uint64_t startUs = frameStartNs_ / 1000;
    std::uint16_t time = Low16(fieldEndNs_ / 1000);
    // The bits that came are the value's first; its parity and acknowledge bits are no part of it.
    const unsigned width = kValueBits[fieldIndex_];
    const std::uint32_t value32 = fieldBits_ > width ? fieldValue_ >> (fieldBits_ - width)
                                                     : fieldValue_ << (width - fieldBits_);
    std::uint16_t value = static_cast<std::uint16_t>(value32);
    if (fieldIndex_ == 0) {
        time = Low16(startUs);
        value = 1;
    } else if (fieldIndex_ == 1) {
        time = High16(startUs);
    }
    addField(out, fieldEndNs_, kFieldKinds[fieldIndex_], value, field::Timing, time);
}

void BitDecoder::addField(std::vector<TimedField> &out, std::uint64_t atNs, std::uint16_t kind,
                      std::uint16_t value, std::uint16_t faults, std::uint16_t time)
{
    std::uint16_t bits = kind | faults;
    if (faults || failing_)
        bits |= field::Error;
    if (faults & field::Timing)
        ++counts_.timingErrors;
    out.push_back(TimedField{atNs / 1000, CardField{value, bits, time}});
    ++counts_.fields;
}

}  // namespace wave
