#include "macroring.h"

// Own
#include "cardsession.h"
#include "chip.h"
#include "exports.h"
#include "transmit.h"
#include "workerstate.h"

// Platform
#include "platform/clock.h"

// Standard library
#include <atomic>
#include <cstring>

namespace brondel {

namespace {

constexpr std::uint32_t kRingLockTimeoutMs = 1000;
constexpr std::uint32_t kRingPollMs = 10;

std::atomic<bool> receiveArmed{false};

bool InMacroMode(const CardSession &session)
{
    return session.macroMode.load(std::memory_order_relaxed) == 1;
}

bool RingEmpty(const CardSession &session)
{
    return session.ringWrite == session.ringRead && session.ringFull == 0;
}

}  // namespace

bool ReceiveArmed()
{
    return receiveArmed.load(std::memory_order_relaxed);
}

void SetReceiveArmed(bool armed)
{
    receiveArmed.store(armed, std::memory_order_relaxed);
}

void ArmReceivePass(Worker &worker)
{
    if (worker.session.receiveRequest.load(std::memory_order_relaxed) == 1)
        SetReceiveArmed(true);
}

bool StoreReceivedPass(Worker &worker)
{
    CardSession &session = worker.session;
    if (!worker.receive.received || !InMacroMode(session) || !ReceiveArmed())
        return true;
    if (!session.ringLock || !session.ringLock->wait(kRingLockTimeoutMs))
        return false;
    const bool full = session.ringWrite == session.ringRead && session.ringFull == 1;
    if (!full) {
        session.ring[session.ringWrite] = worker.receive.receivedFrame;
        session.ringWrite = (session.ringWrite + 1) % kRingSize;
        if (session.ringWrite == session.ringRead)
            session.ringFull = 1;
    }
    session.receiveRequest.store(0, std::memory_order_relaxed);
    session.ringLock->release();
    return true;
}

bool HandleMacroEnter(Worker &worker)
{
    if (worker.send.sending)
        return true;
    InitChip(OwnMasterAddress(), worker.session.mode);
    worker.session.macroMode.store(1, std::memory_order_relaxed);
    SetReceiveArmed(false);
    return true;
}

bool HandleMacroLeave(Worker &worker)
{
    WaitChipIdle();
    ReleaseChip();
    worker.session.macroMode.store(0, std::memory_order_relaxed);
    return true;
}

bool HandleReceiveRequest(Worker &worker)
{
    worker.session.receiveRequest.store(1, std::memory_order_relaxed);
    return true;
}

}  // namespace brondel

using brondel::InMacroMode;

extern "C" int32_t BQ_MacStart(CardSession *session)
{
    if (session == nullptr)
        return 0;
    session->receiveRequest.store(0, std::memory_order_relaxed);
    // The indexes change only under the ring lock; the worker stores nothing outside macro
    // mode, and macro mode is switched on last.
    const bool locked = session->ringLock && session->ringLock->wait(brondel::kRingLockTimeoutMs);
    session->ringFull = 0;
    session->ringRead = 0;
    session->ringWrite = 0;
    if (locked)
        session->ringLock->release();
    session->macroMode.store(1, std::memory_order_relaxed);
    // A worker with nothing to watch sleeps until a thread message comes; in macro mode it
    // polls the chip.
    brondel::WakeWorker(*session);
    return 1;
}

extern "C" int32_t BQ_MacStop(CardSession *session)
{
    if (session == nullptr || !InMacroMode(*session))
        return 0;
    session->macroMode.store(0, std::memory_order_relaxed);
    return 1;
}

extern "C" int32_t BQ_RecvBit(CardSession *session)
{
    if (session == nullptr || !InMacroMode(*session))
        return 0;
    session->receiveRequest.store(1, std::memory_order_relaxed);
    return 1;
}

extern "C" int32_t BQ_RCheck(CardSession *session)
{
    if (session == nullptr || !session->ringLock || !session->ringLock->wait(brondel::kRingLockTimeoutMs))
        return 0;
    const bool waiting = !brondel::RingEmpty(*session);
    session->ringLock->release();
    return waiting ? 1 : 0;
}

extern "C" int32_t BQ_Recv(CardSession *session, FrameRecord *frame)
{
    if (session == nullptr || frame == nullptr)
        return 0;
    // Waiting on an empty ring ends with macro mode, so a caller cannot hang after the
    // macro has stopped.
    while (InMacroMode(*session)) {
        if (!session->ringLock || !session->ringLock->wait(brondel::kRingLockTimeoutMs))
            return 0;
        if (!brondel::RingEmpty(*session)) {
            std::memcpy(frame, &session->ring[session->ringRead], sizeof(FrameRecord));
            session->ringRead = (session->ringRead + 1) % brondel::kRingSize;
            session->ringFull = 0;
            session->ringLock->release();
            return 1;
        }
        session->ringLock->release();
        platform::SleepMs(brondel::kRingPollMs);
    }
    return 0;
}
