#include "worker.h"

// Own
#include "capture.h"
#include "cardsession.h"
#include "chip.h"
#include "events.h"
#include "framemarks.h"
#include "macroring.h"
#include "port.h"
#include "restdecision.h"
#include "transmit.h"

// Platform
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/threadqueue.h"

// Contracts
#include "zemtal.h"

// Standard library
#include <memory>

namespace brondel {

namespace {

// The thread messages the worker takes.
constexpr std::uint32_t kFirstWorkerMessage = BQ_MSG_NOTIFY;
constexpr std::uint32_t kLastWorkerMessage = BQ_MSG_WORKER_WAKE;
constexpr std::uint32_t kPostRetryMs = 100;
constexpr std::uint32_t kWorkerEndWaitMs = 1000;

// Index = command code; every code 1..14 has its handler.
constexpr CommandHandler kHandlers[] = {
    nullptr,
    HandleMonitorStart,      // 1
    HandleMonitorStop,       // 2
    HandleReInit,            // 3
    HandleSetErrorArm,       // 4
    HandleSetTriggerLevel,   // 5
    HandleSetTriggerMask,    // 6
    HandleSetErrorValues,    // 7
    HandleFrameStart,        // 8
    HandleFrameStop,         // 9
    HandleSend,              // 10
    HandleMacroEnter,        // 11
    HandleMacroLeave,        // 12
    HandleSetMasterAddress,  // 13
    HandleReceiveRequest,    // 14
};
constexpr std::int32_t kHandlerCount = sizeof kHandlers / sizeof kHandlers[0];

// Step 1 of a pass: at most one thread message, without waiting.
PassResult TakeThreadMessage(Worker &worker)
{
    platform::ThreadMessage message;
    if (!platform::PeekThreadMessage(message, kFirstWorkerMessage, kLastWorkerMessage))
        return PassResult::Continue;
    // More messages may be queued behind this one.
    worker.rest.busyPass = true;
    if (message.message == BQ_MSG_WORKER_QUIT)
        return PassResult::Quit;
    if (message.message != BQ_MSG_WORKER_COMMAND)
        return PassResult::Continue;
    if (!TakeCommand(worker.session.channel, &worker.message, sizeof worker.message)) {
        platform::DebugOutput("brondel: a command could not be read from the channel\n");
        return PassResult::Failed;
    }
    if (!DispatchCommand(worker)) {
        platform::DebugOutput("brondel: command %d failed\n", worker.message.code);
        return PassResult::Failed;
    }
    return PassResult::Continue;
}

void PrepareCard(Worker &worker)
{
    const CardSession &session = worker.session;
    CardStop(session.mode);
    ReleaseChip();
    CardRun(session.mode);
    WriteTriggerRegister(session.triggerRegister);
}

}  // namespace

CommandHandler HandlerFor(std::int32_t code)
{
    if (code < 1 || code >= kHandlerCount)
        return nullptr;
    return kHandlers[code];
}

bool DispatchCommand(Worker &worker)
{
    const CommandHandler handler = HandlerFor(worker.message.code);
    return handler != nullptr && handler(worker);
}

PassResult RunPass(Worker &worker)
{
    worker.rest.busyPass = false;
    const PassResult taken = TakeThreadMessage(worker);
    if (taken != PassResult::Continue)
        return taken;
    ArmReceivePass(worker);
    if (!ChipEventPass(worker))
        return PassResult::Failed;
    if (!StoreReceivedPass(worker))
        return PassResult::Failed;
    worker.receive.received = false;
    if (!CapturePass(worker))
        return PassResult::Failed;
    if (!RepeatStep(worker))
        return PassResult::Failed;
    RestAfterPass(worker);
    return PassResult::Continue;
}

void RestAfterPass(Worker &worker)
{
    const std::uint32_t now = CardTickCount();
    RestSituation situation;
    situation.monitoring = worker.capture.monitoring;
    situation.sending = worker.send.sending;
    situation.macro = worker.session.macroMode.load(std::memory_order_relaxed) == 1;
    situation.cardWaits = CardWaitsForFields();
    if (situation.sending)
        situation.untilRepetitionMs = UntilRepetitionMs(worker, now);
    const RestPlan plan = DecideRest(worker.rest, situation, now);
    // Where the worker does not rest it goes straight on without yielding: on a crowded
    // processor a yield gives the rest of the time slice away, so the chip's one received
    // frame is overwritten, and a card whose time moves only as it is polled crawls.
    switch (plan.kind) {
    case RestKind::None:
        return;
    case RestKind::UntilMessage:
        platform::WaitForThreadMessage(kFirstWorkerMessage, kLastWorkerMessage,
                                       platform::kWaitWithoutLimit);
        return;
    case RestKind::ForCard:
        if (const std::uint32_t limitUs = CardRestUs(plan.cardMs))
            WaitForCard({.firstMessage = kFirstWorkerMessage,
                         .lastMessage = kLastWorkerMessage,
                         .limitUs = limitUs,
                         .fields = situation.monitoring});
        return;
    case RestKind::Rest:
        if (const std::uint32_t restUs = CardRestUs(plan.cardMs))
            platform::WaitForThreadMessage(kFirstWorkerMessage, kLastWorkerMessage, restUs);
        return;
    }
}

void RunWorker(CardSession &session)
{
    platform::ThreadMessage first;
    if (!platform::GetThreadMessage(first, kFirstWorkerMessage, kLastWorkerMessage) ||
        first.message != BQ_MSG_WORKER_START) {
        // Not started: the session is incomplete and the card untouched.
        session.workerActive.store(false);
        return;
    }
    // The worker's state is large (three records and the message buffer); it lives on the
    // heap, not on the thread's stack.
    auto worker = std::make_unique<Worker>(session);
    BlankMarks(worker->capture.noiseFrame, BQ_FRAME_DATA_MAX);

    PrepareCard(*worker);
    PassResult result = PassResult::Continue;
    while (result == PassResult::Continue)
        result = RunPass(*worker);
    if (result == PassResult::Failed)
        Notify(*worker, BQ_NOTE_FAILED);

    ReleaseChip();
    CardStop(session.mode);
    session.workerActive.store(false);
}

bool StartWorker(CardSession &session)
{
    session.workerThread = std::make_unique<platform::Thread>();
    session.workerActive.store(true);
    if (!session.workerThread->start([&session] { RunWorker(session); })) {
        session.workerActive.store(false);
        session.workerThread.reset();
        return false;
    }
    session.workerThreadId = session.workerThread->id();
    return true;
}

void PostToWorker(CardSession &session, std::uint32_t message)
{
    while (!platform::PostThreadMessage(session.workerThreadId, message, 0, 0)) {
        if (!session.workerThread || !session.workerThread->running())
            return;
        platform::SleepMs(kPostRetryMs);
    }
}

void EndWorker(CardSession &session)
{
    if (!session.workerThread)
        return;
    if (session.workerActive.load())
        PostToWorker(session, BQ_MSG_WORKER_QUIT);
    while (!session.workerThread->waitForEnd(kWorkerEndWaitMs))
        platform::DebugOutput("brondel: waiting for the worker thread to end\n");
    session.workerThread.reset();
}

}  // namespace brondel
