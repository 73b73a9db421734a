#include "workerstate.h"

// Own
#include "cardsession.h"

// Platform
#include "platform/threadqueue.h"

// Contracts
#include "zemtal.h"

namespace brondel {

bool Notify(Worker &worker, std::int32_t code)
{
    worker.message.code = code;
    return PostNotification(worker.session.channel, &worker.message, sizeof worker.message) != 0;
}

void WakeWorker(CardSession &session)
{
    if (session.workerActive.load())
        platform::PostThreadMessage(session.workerThreadId, BQ_MSG_WORKER_WAKE, 0, 0);
}

}  // namespace brondel
