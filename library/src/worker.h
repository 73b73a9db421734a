// The worker thread of one open card: its loop and the command dispatch, on top of the
// passes. The worker alone touches the card once BQ_Open has handed it the session.
#pragma once

// Own
#include "workerstate.h"

// Standard library
#include <cstdint>

struct CardSession;

namespace brondel {

// A command handler: carries out the command in worker.message; false = the command failed.
using CommandHandler = bool (*)(Worker &worker);

// The handler of a command code, or null for a code out of range.
CommandHandler HandlerFor(std::int32_t code);
// Carries out the command in worker.message; false when it failed or its code is unknown.
bool DispatchCommand(Worker &worker);

enum class PassResult {
    Continue,
    Quit,    // BQ_MSG_WORKER_QUIT: end without a notification
    Failed,  // end after BQ_NOTE_FAILED
};

// One pass of the loop.
PassResult RunPass(Worker &worker);
// The end of a pass that found nothing to do, as DecideRest says: with nothing to watch (not
// monitoring, not sending, not in macro mode) the worker sleeps until a thread message comes;
// a card that says when its next field comes is waited for until then (or a repetition is
// due, or a thread message comes); otherwise the worker rests one millisecond of the card's
// clock (two once the bus has been quiet for a while and neither sending nor the macro engine
// waits on the chip), or until a thread message comes. While frames for this unit follow each
// other the chip is polled without a rest: it holds one received frame, and the next one may
// follow a frame's time later.
void RestAfterPass(Worker &worker);

// The body of the worker thread of `session`.
void RunWorker(CardSession &session);

// Creates the worker thread of `session`; it waits for BQ_MSG_WORKER_START before it
// touches anything.
bool StartWorker(CardSession &session);
// Posts BQ_MSG_WORKER_START or BQ_MSG_WORKER_QUIT to the worker, again every kPostRetryMs
// while the system refuses it and the worker is still there to take it.
void PostToWorker(CardSession &session, std::uint32_t message);
// Tells a running worker to quit and joins it; a worker that never got BQ_MSG_WORKER_START
// ends without touching the card. The session must not go while the worker runs, so after
// kWorkerEndWaitMs the wait goes on (every wait on the card inside the worker is bounded).
void EndWorker(CardSession &session);

}  // namespace brondel
