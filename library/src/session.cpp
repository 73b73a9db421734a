// The session: BQ_Open and BQ_Close, the operations that post commands, BQ_RecvFrom and the
// version queries.

// Own
#include "cardinstall.h"
#include "cardsession.h"
#include "chip.h"
#include "exports.h"
#include "framemarks.h"
#include "frametext.h"
#include "macroring.h"
#include "port.h"
#include "worker.h"

// Platform
#include "platform/cardbackends.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/threadqueue.h"

// Contracts
#include "zemtal.h"

// Standard library
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace brondel {

namespace {

constexpr const char *kChannelName = "VKRELMS";
constexpr std::uint32_t kFrameStartOnceOffset = 552;

void WriteInitialContents(CardSession &session)
{
    for (TriggerCondition &condition : session.conditions)
        BlankMarks(condition.frame, BQ_FRAME_DATA_MAX);
    for (EventAction &action : session.actions) {
        action.enable = 0;
        action.condition = BQ_CONDITION_SEQUENTIAL;
        for (std::int32_t &slot : action.event)
            slot = BQ_EVENT_EMPTY;
    }
    session.triggerRegister = 0x0001;
    session.macroMode.store(0);
    session.ringWrite = 0;
    session.ringRead = 0;
}

// Frees a session whose worker has ended (or never started) and the card behind it.
void FreeSession(CardSession *session)
{
    EndWorker(*session);
    ClosePort();
    if (session->channel != nullptr)
        CloseChannel(session->channel);
    delete session;
    RemoveCard();
}

int32_t PostCode(CardSession *session, std::int32_t code, const void *payload = nullptr,
                 std::size_t size = 0)
{
    if (session == nullptr || !session->workerActive.load())
        return 0;
    CommandMessage message{};
    message.code = code;
    if (payload != nullptr)
        std::memcpy(message.payload, payload, size);
    return PostCommand(session->channel, &message, sizeof message);
}

int32_t PostWords(CardSession *session, std::int32_t code, std::int32_t word0, int offset1,
                  std::int32_t word1)
{
    std::uint8_t payload[sizeof(CommandMessage::payload)] = {};
    std::memcpy(payload, &word0, sizeof word0);
    std::memcpy(payload + offset1, &word1, sizeof word1);
    return PostCode(session, code, payload, sizeof payload);
}

}  // namespace

}  // namespace brondel

using namespace brondel;

extern "C" CardSession *BQ_Open(uint16_t ioBase, int32_t mode, int32_t traceMode, int32_t depth,
                                NotifyWindow *notifyWindow, uint32_t notifyMessage)
{
    CreateFrameFont();
    auto *session = new (std::nothrow) CardSession();
    if (session == nullptr)
        return nullptr;
    session->ioBase = ioBase;
    session->mode = mode;
    session->traceMode = traceMode;

    std::string error;
    if (!InstallCard(error)) {
        // A user must see why the card did not open, also without the debug output.
        platform::DebugOutput("%s\n", error.c_str());
        std::fprintf(stderr, "%s\n", error.c_str());
        FreeSession(session);
        return nullptr;
    }
    if (!StartCard(*session)) {
        FreeSession(session);
        return nullptr;
    }

    if (!StartWorker(*session)) {
        FreeSession(session);
        return nullptr;
    }
    session->macroMode.store(0);
    session->ringWrite = 0;
    session->ringRead = 0;

    session->ringLock = platform::NamedSemaphore::open(kRingLockName, 1, 1);
    if (!session->ringLock) {
        FreeSession(session);
        return nullptr;
    }
    session->depth = depth;
    session->notifyWindow = notifyWindow;
    session->channel = CreateChannel(kChannelName, notifyWindow, session->workerThreadId,
                                     BQ_MSG_WORKER_COMMAND, notifyMessage,
                                     sizeof(CommandMessage), depth);
    if (session->channel == nullptr) {
        FreeSession(session);
        return nullptr;
    }
    WriteInitialContents(*session);
    PostToWorker(*session, BQ_MSG_WORKER_START);
    return session;
}

extern "C" int32_t BQ_Close(CardSession *session)
{
    DeleteFrameFont();
    if (session == nullptr)
        return 0;
    FreeSession(session);
    return 1;
}

extern "C" int32_t BQ_MonStart(CardSession *session)
{
    return PostCode(session, BQ_CMD_MONITOR_START);
}

extern "C" int32_t BQ_MonStop(CardSession *session)
{
    return PostCode(session, BQ_CMD_MONITOR_STOP);
}

extern "C" int32_t BQ_ReInit(CardSession *session)
{
    return PostCode(session, BQ_CMD_REINIT);
}

namespace {

// A card that only listens sends no frame and arms no noise: the request is refused (the
// caller's error path shows why, from the back-end's sendRefusal).
bool RefusedByCard(const char *what)
{
    const platform::CardBackend *card = platform::InstalledCardBackend();
    if (card == nullptr || card->sendRefusal == nullptr)
        return false;
    platform::DebugOutput("%s: %s refused\n", card->sendRefusal, what);
    return true;
}

}  // namespace

extern "C" int32_t BQ_SetError(CardSession *session, const FrameRecord *record, int32_t immediate)
{
    if (record == nullptr || RefusedByCard("the noise frame"))
        return 0;
    const std::int32_t code = immediate == 1 ? BQ_CMD_SET_ERROR_ARM : BQ_CMD_SET_ERROR_VALUES;
    return PostCode(session, code, record, sizeof(FrameRecord));
}

extern "C" int32_t BQ_SetTrigger(CardSession *session, int32_t input, int32_t level)
{
    return PostWords(session, BQ_CMD_SET_TRIGGER_LEVEL, input, 4, level);
}

extern "C" int32_t BQ_EnableTrigger(CardSession *session, int32_t input)
{
    return PostWords(session, BQ_CMD_SET_TRIGGER_MASK, input, 8, 1);
}

extern "C" int32_t BQ_DisableTrigger(CardSession *session, int32_t input)
{
    return PostWords(session, BQ_CMD_SET_TRIGGER_MASK, input, 8, 0);
}

extern "C" int32_t BQ_FrameStart(CardSession *session, int32_t index, int32_t once)
{
    if (index < 0 || index >= BQ_SEND_FRAMES || RefusedByCard("Frame Start"))
        return 0;
    return PostWords(session, BQ_CMD_FRAME_START, index, kFrameStartOnceOffset, once);
}

extern "C" int32_t BQ_FrameStop(CardSession *session)
{
    return PostCode(session, BQ_CMD_FRAME_STOP);
}

extern "C" int32_t BQ_Send(CardSession *session, const FrameRecord *record)
{
    if (session == nullptr || record == nullptr || session->macroMode.load() != 1 ||
        RefusedByCard("the macro's frame"))
        return 0;
    return PostCode(session, BQ_CMD_SEND, record, sizeof(FrameRecord));
}

extern "C" int32_t BQ_SetMadr(CardSession *session, int32_t address)
{
    const auto low = static_cast<std::uint16_t>(address & 0xFFFF);
    return PostCode(session, BQ_CMD_SET_MASTER_ADDRESS, &low, sizeof low);
}

extern "C" int32_t BQ_RecvFrom(CardSession *session, FrameRecord *record)
{
    if (session == nullptr || record == nullptr || session->channel == nullptr)
        return -1;
    CommandMessage message;
    if (!TakeNotification(session->channel, &message, sizeof message))
        return -1;
    std::memcpy(record, message.payload, sizeof(FrameRecord));
    return message.code;
}

extern "C" int32_t BQ_GetHWVer(CardSession *session, uint8_t *major, uint8_t *minor)
{
    if (session == nullptr)
        return 0;
    if (major != nullptr)
        *major = session->hwVersionMajor;
    if (minor != nullptr)
        *minor = session->hwVersionMinor;
    return 1;
}

extern "C" int32_t BQ_GetDrvVer(CardSession * /*session*/, uint8_t *low, uint8_t *high)
{
    return DriverVersion(low, high);
}

extern "C" int32_t BQ_GetDllVer(CardSession * /*session*/, uint8_t *major, uint8_t *minor)
{
    if (major != nullptr)
        *major = 1;
    if (minor != nullptr)
        *minor = 4;
    return 1;
}

extern "C" int32_t BQ_DllMain(void)
{
    return 1;
}
