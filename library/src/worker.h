// The worker thread of one open card: its state, its loop and the command dispatch.
// The worker alone touches the card once BQ_Open has handed it the session.
#pragma once

// Own
#include "capture.h"
#include "exports.h"

// Standard library
#include <cstdint>

struct CardSession;

namespace brondel {

// A thread message the worker takes and ignores: posted to wake a resting worker when the
// caller changed what it is to do without a command (macro mode switched on).
inline constexpr std::uint32_t kWorkerWakeMessage = 1128;

// Monitor start/stop window states.
inline constexpr int kWindowWaitingForStart = 1;
inline constexpr int kWindowPassing = 2;

struct Worker {
    explicit Worker(CardSession &s) : session(s) {}

    CardSession &session;
    // One buffer for everything: commands are read into it, frames assembled in its
    // payload and notifications sent from it.
    CommandMessage message{};
    bool monitoring = false;
    bool sending = false;
    int windowState = 0;
    bool received = false;
    // Something came from the card or the caller during this pass, so the next pass does not
    // rest.
    bool busyPass = false;
    // Passes in a row that found nothing; a bus quiet for a while is polled less often.
    unsigned quietPasses = 0;
    // Card clock of the last frame the chip delivered for this unit.
    std::uint32_t lastChipFrame = 0;
    bool chipFrameSeen = false;
    FrameRecord receivedFrame{};
    FrameRecord noiseFrame{};
    HeldField heldField;  // a start field read with the previous frame
    int sendIndex = 0;
    std::uint32_t sent = 0;
    std::uint32_t lastSend = 0;

    FrameRecord &record() { return *reinterpret_cast<FrameRecord *>(message.payload); }
};

// A command handler: carries out the command in worker.message; false = the command failed.
using CommandHandler = bool (*)(Worker &worker);

// The handler of a command code, or null for a code out of range.
CommandHandler HandlerFor(std::int32_t code);
// Carries out the command in worker.message; false when it failed or its code is unknown.
bool DispatchCommand(Worker &worker);

// Sends the message buffer with `code` as a notification (its result is not looked at).
void Notify(Worker &worker, std::int32_t code);

enum class PassResult {
    Continue,
    Quit,    // 1127: end without a notification
    Failed,  // end after notification 3
};

// One pass of the loop.
PassResult RunPass(Worker &worker);
// The end of a pass that found nothing to do: with nothing to watch (not monitoring, not
// sending, not in macro mode) the worker sleeps until a thread message comes; otherwise it
// rests one millisecond of the card's clock (two once the bus has been quiet for a while and
// neither sending nor the macro engine waits on the chip), or until a thread message comes.
// While frames for this unit keep coming the chip is polled without a rest: it holds one
// received frame, and the next one may follow a frame's time later.
void RestAfterPass(Worker &worker);

// Posts kWorkerWakeMessage to the worker of `session`, if it runs.
void WakeWorker(CardSession &session);

// The body of the worker thread of `session`.
void RunWorker(CardSession &session);

// Creates the worker thread of `session`; it waits for 1125 before it touches anything.
bool StartWorker(CardSession &session);
// Posts 1125 or 1127 to the worker, again every 100 ms while the system refuses it and the
// worker is still there to take it.
void PostToWorker(CardSession &session, std::uint32_t message);
// Tells a running worker to quit and joins it; a worker that never got 1125 ends without
// touching the card. The session must not go while the worker runs, so after 1000 ms the
// wait goes on (every wait on the card inside the worker is bounded).
void EndWorker(CardSession &session);

}  // namespace brondel
