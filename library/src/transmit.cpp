#include "transmit.h"

// Own
#include "capture.h"
#include "cardsession.h"
#include "chip.h"
#include "exports.h"
#include "framemarks.h"
#include "macroring.h"
#include "port.h"
#include "restdecision.h"
#include "workerstate.h"

// Standard library
#include <atomic>
#include <cstring>

namespace brondel {

namespace {

// Written by the worker (command 13), read by the worker; atomic because a second session's
// worker would share it.
std::atomic<std::uint16_t> ownMasterAddress{0x111};

constexpr std::uint32_t kOnceOffset = 552;

bool InMacroOrSending(const Worker &worker)
{
    return worker.session.macroMode.load(std::memory_order_relaxed) == 1 || worker.send.sending;
}

void AcknowledgeChipEvent()
{
    PortRead(reg::kStatus);
    PortWrite(reg::kChipAccess, kChipEventSeen);
}

void FinishSending(Worker &worker)
{
    worker.send.sending = false;
    Notify(worker, BQ_NOTE_SEND_DONE);
}

}  // namespace

std::uint16_t OwnMasterAddress()
{
    return ownMasterAddress.load(std::memory_order_relaxed);
}

void SetOwnMasterAddress(std::uint16_t address)
{
    ownMasterAddress.store(address, std::memory_order_relaxed);
}

bool TransmitFrame(const FrameRecord &frame)
{
    if (!WaitChipIdle())
        return false;
    WriteChipRegister(chipreg::kPartnerLow, static_cast<std::uint8_t>((frame.slave & 0xF) << 4));
    WriteChipRegister(chipreg::kPartnerHigh, static_cast<std::uint8_t>((frame.slave >> 4) & 0xFF));
    const std::uint8_t control =
        (frame.control == 0xE || frame.control == 0xF) ? frame.control : 0xF;
    WriteChipRegister(chipreg::kFrameControl,
                      static_cast<std::uint8_t>((frame.broadcast << 7) | 0x70 | control));
    WriteChipRegister(chipreg::kTransmit, frame.size);
    for (int i = 0; i < frame.size; ++i)
        WriteChipData(frame.data[i]);
    WriteChipRegister(chipreg::kCommand, 0x08);
    return true;
}

int PollChipEvent(int &rbfFull, int &stopped)
{
    rbfFull = 0;
    stopped = 0;
    if ((ReadChipRegister(chipreg::kStatus) & 0x01) == 0)
        return 0;
    AcknowledgeChipEvent();
    switch (ReadChipRegister(chipreg::kEvent) & 0x0F) {
    case 4:
    case 8: {
        // The chip is between events; bounded like every other wait on the card.
        const std::uint32_t start = CardTickCount();
        for (;;) {
            const std::uint8_t s = ReadChipRegister(chipreg::kStatus);
            const std::uint8_t e = ReadChipRegister(chipreg::kEvent) & 0x0F;
            if ((s & 0x01) || (e != 4 && e != 8))
                break;
            if (CardTickCount() - start > kCardTimeoutMs)
                break;
        }
        AcknowledgeChipEvent();
        break;
    }
    case 5:
    case 9:
        rbfFull = 1;
        return 0;
    case 7:
    case 11:
    case 12:
        stopped = 1;
        return 0;
    default:
        break;
    }
    if (ReadChipRegister(chipreg::kStatus2) & 0x10)
        return 0;
    const std::uint8_t event = ReadChipRegister(chipreg::kEvent) & 0x0F;
    return (event == 6 || event == 10) ? 1 : 0;
}

int ReadReceivedFrame(FrameRecord &frame)
{
    const std::uint8_t event = ReadChipRegister(chipreg::kEvent);
    ReadChipRegister(chipreg::kEventAck);
    if ((event & 0x0E) == 6)
        frame.broadcast = 1;
    else if ((event & 0x0E) == 10)
        frame.broadcast = 0;
    else
        return -1;
    // What the chip does not deliver is blank rather than left over from an earlier frame,
    // so a record in the macro ring shows only this frame.
    const std::uint8_t broadcast = frame.broadcast;
    frame = FrameRecord{};
    frame.broadcast = broadcast;
    BlankMarks(frame, sizeof frame.dataMark);
    const std::uint8_t a = ReadChipRegister(chipreg::kReceive);
    const std::uint8_t b = ReadChipRegister(chipreg::kReceive);
    frame.master = 0;
    frame.slave = static_cast<std::uint16_t>((a << 4) | (b >> 4));
    frame.control = b & 0x0F;
    frame.size = ReadChipRegister(chipreg::kReceive);
    for (int i = 0; i < frame.size; ++i)
        frame.data[i] = ReadChipRegister(chipreg::kReceive);
    frame.dataCount = frame.size;
    WriteChipRegister(chipreg::kControl, 0x10);
    return 0;
}

bool ChipEventPass(Worker &worker)
{
    if (!InMacroOrSending(worker))
        return true;
    int rbfFull = 0;
    int stopped = 0;
    const int event = PollChipEvent(rbfFull, stopped);
    if (event == 1 || rbfFull || stopped)
        worker.rest.busyPass = true;
    if (event == 1) {
        if (ReadReceivedFrame(worker.receive.receivedFrame) != 0)
            return false;
        worker.receive.received = true;
        NoteChipFrame(worker.rest, CardTickCount());
    } else if (rbfFull) {
        Notify(worker, BQ_NOTE_RECEIVE_FULL);
        RecoverCard(worker);
        worker.capture.monitoring = false;
    } else if (stopped) {
        Notify(worker, BQ_NOTE_RECEIVE_STOPPED);
        RecoverCard(worker);
        worker.capture.monitoring = false;
    }
    return true;
}

bool RepeatStep(Worker &worker)
{
    if (!worker.send.sending)
        return true;
    const SendFrame &frame = worker.session.sendFrames[worker.send.sendIndex];
    const std::uint32_t now = CardTickCount();
    if (now - worker.send.lastSend <= frame.intervalMs)
        return true;
    if (!TransmitFrame(frame.frame))
        return false;
    if (frame.sendCount != 0) {
        ++worker.send.sent;
        if (worker.send.sent == frame.sendCount)
            FinishSending(worker);
    }
    worker.send.lastSend = now;
    return true;
}

std::uint32_t UntilRepetitionMs(const Worker &worker, std::uint32_t nowMs)
{
    const SendFrame &frame = worker.session.sendFrames[worker.send.sendIndex];
    // RepeatStep sends once more than the interval has passed.
    const std::uint32_t passed = nowMs - worker.send.lastSend;
    return passed > frame.intervalMs ? 0 : frame.intervalMs - passed + 1;
}

bool HandleFrameStart(Worker &worker)
{
    CardSession &session = worker.session;
    if (session.macroMode.load(std::memory_order_relaxed) == 1)
        return true;
    std::int32_t index = 0;
    std::int32_t once = 0;
    std::memcpy(&index, worker.message.payload, sizeof index);
    std::memcpy(&once, worker.message.payload + kOnceOffset, sizeof once);
    // BQ_FrameStart refuses other indexes; a stray command must not read past the table.
    if (index < 0 || index >= BQ_SEND_FRAMES)
        return false;
    worker.send.sendIndex = index;
    const SendFrame &frame = session.sendFrames[index];
    InitChip(frame.frame.master, session.mode);
    if (!TransmitFrame(frame.frame))
        return false;
    if (once != 0) {
        Notify(worker, BQ_NOTE_SEND_DONE);
        return true;
    }
    worker.send.sending = true;
    worker.send.lastSend = CardTickCount();
    worker.send.sent = 1;
    if (frame.sendCount == 1)
        FinishSending(worker);
    return true;
}

bool HandleFrameStop(Worker &worker)
{
    WaitChipIdle();
    ReleaseChip();
    worker.send.sending = false;
    return true;
}

bool HandleSend(Worker &worker)
{
    return TransmitFrame(worker.record());
}

bool HandleSetMasterAddress(Worker &worker)
{
    std::uint16_t address = 0;
    std::memcpy(&address, worker.message.payload, sizeof address);
    if (InMacroOrSending(worker) && !WaitChipIdle())
        return false;
    InitChip(address, worker.session.mode);
    SetReceiveArmed(false);
    SetOwnMasterAddress(address);
    return true;
}

}  // namespace brondel

extern "C" int32_t BQ_SetSendFrame(CardSession *session, int32_t index, const SendFrame *frame)
{
    if (session == nullptr || frame == nullptr || index < 0 || index >= BQ_SEND_FRAMES)
        return 0;
    std::memcpy(&session->sendFrames[index], frame, sizeof(SendFrame));
    return 1;
}
