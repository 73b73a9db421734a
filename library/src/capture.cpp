#include "capture.h"

// Own
#include "cardsession.h"
#include "chip.h"
#include "events.h"
#include "port.h"
#include "transmit.h"
#include "workerstate.h"

// Platform
#include "platform/clock.h"

// Standard library
#include <iterator>

namespace brondel {

namespace {

// Progress through the head of a frame.
constexpr int kAfterStart = 1;
constexpr int kAfterMaster = 2;
constexpr int kSlaveNotAcknowledged = 4;
constexpr int kAfterLength = 6;
constexpr int kInData = 7;

constexpr unsigned kFieldsBetweenClockReads = 64;


struct Assembly {
    int fieldCount = 0;
    int dataIndex = 0;
    int goodData = 0;
    bool nakSlave = false;
    bool retryPending = false;
    bool done = false;
    // The frame began with a clean start field that said broadcast.
    bool broadcastFrame = false;
};

// p-a-t: parity, then acknowledge, then timing marks the field (a later one wins); each
// marks the frame as erroneous and ends it. True when the field was clean.
bool MarkHeadField(FrameRecord &record, Assembly &assembly, char &mark, std::uint16_t status)
{
    if ((status & (kFieldParity | kFieldAck | kFieldTiming)) == 0) {
        mark = BQ_MARK_BLANK;
        return true;
    }
    if (status & kFieldParity)
        mark = BQ_MARK_PARITY;
    if (status & kFieldAck)
        mark = BQ_MARK_ACK;
    if (status & kFieldTiming)
        mark = BQ_MARK_TIMING;
    record.error = 1;
    assembly.done = true;
    return false;
}

// Stores one data entry; entries beyond the record's 257 are counted but not kept.
void KeepData(FrameRecord &record, Assembly &assembly, std::uint8_t value, char mark)
{
    if (assembly.dataIndex < BQ_DATA_ENTRIES) {
        record.data[assembly.dataIndex] = value;
        record.dataMark[assembly.dataIndex] = mark;
    }
    ++assembly.dataIndex;
}

int EntriesHeld(const Assembly &assembly)
{
    return assembly.dataIndex < BQ_DATA_ENTRIES ? assembly.dataIndex : BQ_DATA_ENTRIES;
}

// Complete: the field ended the frame. Closed: the field, a start field, ended the open frame
// and begins the next one.
enum class FieldResult { More, Complete, Closed, Failed };

FieldResult HandleField(FrameRecord &record, Assembly &assembly, std::uint16_t value,
                        std::uint16_t status, std::uint16_t time)
{
    switch (status & kFieldKindMask) {
    case 0:  // start: broadcast bit
        if (assembly.fieldCount != 0 || assembly.nakSlave)
            return FieldResult::Closed;
        record.broadcast = static_cast<std::uint8_t>(value & 1);
        record.time = time;
        if (status & kFieldTiming) {
            record.time = 0;
            record.broadcastMark = BQ_MARK_TIMING;
            record.error = 1;
            assembly.done = true;
        }
        if (status & kFieldExtEvent)
            record.extEvent = 1;
        if ((status & (kFieldParity | kFieldAck | kFieldTiming)) == 0) {
            record.broadcastMark = BQ_MARK_BLANK;
            assembly.fieldCount = kAfterStart;
            assembly.broadcastFrame = record.broadcast == 0;
        }
        return FieldResult::More;
    case 1:  // master address
        record.master = static_cast<std::uint16_t>(value & 0x0FFF);
        record.time |= static_cast<std::uint32_t>(time) << 16;
        if (MarkHeadField(record, assembly, record.masterMark, status))
            ++assembly.fieldCount;
        return FieldResult::More;
    case 2:  // slave address
        record.slave = static_cast<std::uint16_t>(value & 0x0FFF);
        if (status & kFieldParity) {
            record.slaveMark = BQ_MARK_PARITY;
            record.error = 1;
            assembly.done = true;
        }
        if (status & kFieldAck) {
            record.slaveMark = BQ_MARK_ACK;
            record.error = 1;
            if (assembly.fieldCount == kAfterMaster)
                assembly.nakSlave = true;
        }
        if (status & kFieldTiming) {
            record.error = 1;
            if (!assembly.nakSlave)
                record.slaveMark = BQ_MARK_TIMING;
            assembly.done = true;
        }
        if ((status & (kFieldParity | kFieldAck | kFieldTiming)) == 0)
            record.slaveMark = BQ_MARK_BLANK;
        ++assembly.fieldCount;
        return FieldResult::More;
    case 3:  // control bits
        if (!assembly.nakSlave)
            ++assembly.fieldCount;
        record.control = static_cast<std::uint8_t>(value & 0xFF);
        if (MarkHeadField(record, assembly, record.controlMark, status))
            ++assembly.fieldCount;
        return FieldResult::More;
    case 4:  // message length
        record.size = static_cast<std::uint8_t>(value & 0xFF);
        if (MarkHeadField(record, assembly, record.sizeMark, status))
            ++assembly.fieldCount;
        return FieldResult::More;
    case 5: {  // data byte
        if (assembly.fieldCount == kAfterLength)
            assembly.fieldCount = kInData;
        const auto byte = static_cast<std::uint8_t>(value & 0xFF);
        if (status & (kFieldParity | kFieldAck)) {
            KeepData(record, assembly, byte, (status & kFieldParity) ? BQ_MARK_PARITY : BQ_MARK_ACK);
            // Nobody acknowledges a broadcast, so its master never sends a byte again: the
            // failed byte is the one received and the next byte is the next one, not a resend.
            if (assembly.broadcastFrame)
                ++assembly.goodData;
            else
                assembly.retryPending = true;
        } else if (status & kFieldTiming) {
            if (assembly.goodData != record.size) {
                KeepData(record, assembly, byte, BQ_MARK_TIMING);
                record.error = 1;
            }
            return FieldResult::Complete;
        } else {
            if (assembly.retryPending)
                assembly.retryPending = false;
            else
                KeepData(record, assembly, byte, BQ_MARK_BLANK);
            ++assembly.goodData;
        }
        return FieldResult::More;
    }
    default:
        return FieldResult::Failed;
    }
}

}  // namespace

int AssembleFrame(FrameRecord &record, HeldField &held)
{
    // Measured with the card's clock, like every other wait on the card.
    const std::uint32_t start = CardTickCount();
    record.error = 0;
    record.extEvent = 0;
    record.time = 0;
    record.broadcast = 0;
    record.master = 0;
    record.slave = 0;
    record.control = 0;
    record.size = 0;
    record.broadcastMark = BQ_MARK_BLANK;
    record.masterMark = BQ_MARK_BLANK;
    record.slaveMark = BQ_MARK_BLANK;
    record.controlMark = BQ_MARK_BLANK;
    record.sizeMark = BQ_MARK_BLANK;
    Assembly assembly;
    bool firstField = true;
    // Fields read since the clock was last looked at. While fields keep coming the frame is
    // moving, so the clock is read only when none waits or after a long run of fields; that
    // keeps a clock read out of every field without letting an endless frame run on.
    unsigned fieldsSinceClock = 0;

    for (;;) {
        const std::uint16_t cardStatus = PortRead(reg::kStatus);
        if (cardStatus & kStatusOverflow)
            return kAssemblyOverflow;
        const bool fieldWaiting = held.held || (cardStatus & kStatusFieldEmpty) == 0;
        if (fieldWaiting) {
            std::uint16_t value, status, time;
            if (held.held) {
                value = held.value;
                status = held.status;
                time = held.time;
                held.held = false;
            } else {
                static constexpr std::uint16_t kFieldRegisters[] = {
                    reg::kFieldValue, reg::kFieldStatus, reg::kFieldTime};
                std::uint16_t read[std::size(kFieldRegisters)];
                PortReadSeveral(kFieldRegisters, read, std::size(kFieldRegisters));
                value = read[0];
                status = read[1];
                time = read[2];
            }
            if (firstField && (status & 0x00F8) != 0 && (status & kFieldKindMask) != 0)
                return kAssemblyOutOfStep;
            firstField = false;
            switch (HandleField(record, assembly, value, status, time)) {
            case FieldResult::Closed:
                held = HeldField{true, value, status, time};
                [[fallthrough]];
            case FieldResult::Complete:
                record.dataCount = EntriesHeld(assembly);
                return kAssembled;
            case FieldResult::Failed:
                return kAssemblyFailed;
            case FieldResult::More:
                break;
            }
        }
        if (assembly.done) {
            record.dataCount = EntriesHeld(assembly);
            return kAssembled;
        }
        if (fieldWaiting && ++fieldsSinceClock < kFieldsBetweenClockReads)
            continue;
        fieldsSinceClock = 0;
        const std::uint32_t passed = CardTickCount() - start;
        if (passed > kCardTimeoutMs) {
            if (assembly.fieldCount == kSlaveNotAcknowledged && assembly.nakSlave) {
                record.dataCount = EntriesHeld(assembly);
                return kAssembled;
            }
            return kAssemblyFailed;
        }
        // The rest of the frame is still on the bus: its next field takes a few hundred
        // microseconds at the least, and the buffer keeps every field meanwhile. A card that
        // says when its next field comes is waited for until then (or the time-out), without
        // waking for commands, which wait for the end of the frame.
        if (!fieldWaiting) {
            if (CardWaitsForFields()) {
                if (const std::uint32_t limitUs = CardRestUs(kCardTimeoutMs + 1 - passed))
                    WaitForCard({.limitUs = limitUs});
            } else if (const std::uint32_t restUs = CardRestUs(kCardRestMs)) {
                platform::SleepUs(restUs);
            }
        }
    }
}

namespace {

// Stops and runs the card (its field buffer empties) and loads the noise values and the
// trigger register again.
void RestartCapture(Worker &worker)
{
    CardSession &session = worker.session;
    CardStop(session.mode);
    worker.capture.heldField.held = false;
    CardRun(session.mode);
    LoadNoiseValues(worker.capture.noiseFrame);
    WriteTriggerRegister(session.triggerRegister);
}

}  // namespace

void RecoverCard(Worker &worker)
{
    CardSession &session = worker.session;
    RestartCapture(worker);
    if (session.macroMode.load(std::memory_order_relaxed) == 1 || worker.send.sending) {
        ReleaseChip();
        InitChip(OwnMasterAddress(), session.mode);
    }
}

namespace {

// Frames were lost: the caller is told, the card restarted and monitoring ends.
void EndCaptureWithOverflow(Worker &worker)
{
    Notify(worker, BQ_NOTE_OVERFLOW);
    RecoverCard(worker);
    worker.capture.monitoring = false;
}

}  // namespace

bool EvaluateFrame(Worker &worker)
{
    CardSession &session = worker.session;
    FrameRecord &record = worker.record();
    bool passed = false;
    if (worker.capture.windowState == kWindowWaitingForStart &&
        ActionFires(session, BQ_ACTION_MONITOR_START, record))
        worker.capture.windowState = kWindowPassing;
    // A separate step: the frame that opens the window is tested for Monitor Stop too, so it
    // can close the window at once and it counts towards Monitor Stop's AND and sequence.
    if (worker.capture.windowState == kWindowPassing) {
        passed = true;
        if (ActionFires(session, BQ_ACTION_MONITOR_STOP, record))
            worker.capture.windowState = kWindowWaitingForStart;
    }
    record.highlight = 0;
    if (ActionFires(session, BQ_ACTION_HIGHLIGHT, record))
        record.highlight = 1;
    if (ActionFires(session, BQ_ACTION_NOISE, record))
        ArmNoisePoint(worker.capture.noiseFrame);
    if (ActionFires(session, BQ_ACTION_QUALIFY, record) || passed)
        return Notify(worker, BQ_NOTE_FRAME);
    return true;
}

bool CapturePass(Worker &worker)
{
    if (!worker.capture.monitoring || (!worker.capture.heldField.held && !FieldAvailable()))
        return true;
    worker.rest.busyPass = true;
    switch (AssembleFrame(worker.record(), worker.capture.heldField)) {
    case kAssemblyFailed:
        return false;
    case kAssemblyOverflow:
        EndCaptureWithOverflow(worker);
        return true;
    case kAssemblyOutOfStep:
        return true;
    default:
        // A frame the channel refuses (the caller has left too many untaken) is lost as
        // surely as one the card's buffer had no room for, and is reported the same way
        // rather than left out of the trace without a word.
        if (!EvaluateFrame(worker))
            EndCaptureWithOverflow(worker);
        return true;
    }
}

bool HandleMonitorStart(Worker &worker)
{
    CardSession &session = worker.session;
    RestartCapture(worker);
    worker.capture.monitoring = true;
    worker.capture.windowState = kWindowWaitingForStart;
    ClearActionState(session);
    ClearNoisePoint();
    const EventAction &noise = session.actions[BQ_ACTION_NOISE];
    if (noise.enable == 1 && noise.event[0] == BQ_EVENT_EMPTY && noise.event[1] == BQ_EVENT_EMPTY &&
        noise.event[2] == BQ_EVENT_EMPTY && noise.event[3] == BQ_EVENT_EMPTY)
        ArmNoisePoint(worker.capture.noiseFrame);
    return true;
}

bool HandleMonitorStop(Worker &worker)
{
    worker.capture.monitoring = false;
    return true;
}

bool HandleReInit(Worker &worker)
{
    worker.capture.monitoring = false;
    ReleaseChip();
    CardStop(worker.session.mode);
    worker.capture.heldField.held = false;
    CardRun(worker.session.mode);
    return true;
}

}  // namespace brondel
