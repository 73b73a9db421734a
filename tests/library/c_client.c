/* A C client of libbrondel.so: includes only brondel.h and calls only its operations. It is
 * linked twice: with the simulated card's back-ends beside the library, as a program that
 * offers the simulated card is, and run with BRONDEL_CARD=sim-ports (the simulated card
 * answers at 260h only); and with the library alone (C_CLIENT_WITHOUT_CARDS), where the
 * library has no simulated card of its own to open. */
#define _GNU_SOURCE
#include "brondel.h"

#include <dlfcn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int failures = 0;

#define CHECK(condition)                                                    \
    do {                                                                    \
        if (!(condition)) {                                                 \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, \
                    #condition);                                            \
            ++failures;                                                     \
        }                                                                   \
    } while (0)

static void Post(void *context, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    (void)message;
    (void)wParam;
    (void)lParam;
    /* Called on the worker's thread. */
    atomic_fetch_add((atomic_int *)context, 1);
}

static const char *const kOrdinalNames[BQ_ORDINAL_COUNT + 1] = {
    NULL,           "BQ_DllMain",          "BQ_DrawFrameText", "BQ_Open",
    "BQ_Close",     "BQ_MonStart",         "BQ_MonStop",       "BQ_ReInit",
    "BQ_GetHWVer",  "BQ_SetError",         "BQ_SetTrigger",    "BQ_EnableTrigger",
    "BQ_DisableTrigger", "BQ_RecvFrom",    "BQ_MakeFrameText", "BQ_SetTrigCondition",
    "BQ_SetSendFrame", "BQ_SetEventAction", "BQ_FrameStart",   "BQ_FrameStop",
    "BQ_Send",      "BQ_Recv",             "BQ_MacStart",      "BQ_MacStop",
    "BQ_RCheck",    "BQ_RecvBit",          "BQ_SetMadr",       "BQ_GetDrvVer",
    "BQ_GetDllVer",
};

static void CheckOrdinals(void)
{
    for (int n = 1; n <= BQ_ORDINAL_COUNT; ++n) {
        const BQ_OrdinalEntry *entry = &BQ_OrdinalTable[n];
        CHECK(entry->ordinal == n);
        CHECK(entry->name != NULL && strcmp(entry->name, kOrdinalNames[n]) == 0);
        CHECK(entry->function != NULL);
        CHECK(entry->name != NULL && (void *)entry->function == dlsym(RTLD_DEFAULT, entry->name));
    }
    CHECK(((int32_t(*)(void))BQ_OrdinalTable[1].function)() == 1);
    uint8_t major = 0, minor = 0;
    CHECK(((int32_t(*)(CardSession *, uint8_t *, uint8_t *))BQ_OrdinalTable[28].function)(
              NULL, &major, &minor) == 1);
    CHECK(major == 1 && minor == 4);
    /* Only the interface is exported. */
    CHECK(dlsym(RTLD_DEFAULT, "_ZN7brondel13AssembleFrameER11FrameRecord") == NULL);
}

static void CheckFrameText(void)
{
    FrameRecord record;
    memset(&record, 0, sizeof record);
    record.seq = 1;
    record.time = 12345;
    record.broadcast = 1;
    record.master = 0x123;
    record.slave = 0x456;
    record.control = 0xF;
    record.size = 2;
    record.broadcastMark = record.masterMark = record.slaveMark = record.controlMark =
        record.sizeMark = ' ';
    record.data[0] = 0x11;
    record.data[1] = 0x22;
    record.dataMark[0] = record.dataMark[1] = ' ';
    record.dataCount = 2;
    char text[BQ_FRAME_TEXT_SIZE];
    strcpy(text, "previous text");
    CHECK(BQ_MakeFrameText(&record, text) == 1);
    CHECK(strcmp(text, "00001 0000012345 1 123 456 F 02 11 22 ") == 0);
}

/* The factor of VELMORA_TEST_TIME_SCALE that stretches the outer bounds of waits. */
static double TimeScale(void)
{
    const char *text = getenv("VELMORA_TEST_TIME_SCALE");
    const double scale = text ? strtod(text, NULL) : 1.0;
    return scale >= 1.0 && scale <= 1000.0 ? scale : 1.0;
}

static void SleepMs(long ms)
{
    struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, NULL);
}

/* Takes notifications for up to `ms` milliseconds; returns the last code seen, or -1. Sets
 * *sawFailure when notification 3 was among them. */
static int Drain(CardSession *session, long ms, int *sawFailure)
{
    FrameRecord record;
    int last = -1;
    for (long waited = 0; waited < ms; waited += 5) {
        int code;
        while ((code = BQ_RecvFrom(session, &record)) != -1) {
            last = code;
            if (code == BQ_NOTE_FAILED)
                *sawFailure = 1;
        }
        SleepMs(5);
    }
    return last;
}

/* A bus that sends one field of the invalid kind 6 shortly after monitoring starts: the
 * worker ends with notification 3, and every command posted after that returns 0. */
static void CheckPostAfterTheWorkerEnded(NotifyWindow *window)
{
    char path[64];
    snprintf(path, sizeof path, "/tmp/brondel_c_client_%d.scn", (int)getpid());
    FILE *file = fopen(path, "w");
    CHECK(file != NULL);
    if (file == NULL)
        return;
    fputs("mode 1\nraw\ngap 5\nfield 6 0000 00 0000\nend\n", file);
    fclose(file);
    setenv("BRONDEL_SCENARIO", path, 1);
    setenv("BRONDEL_SIM_CLOCK", "deterministic", 1);

    CardSession *session = BQ_Open(0x260, 1, 0, 100, window, BQ_MSG_NOTIFY);
    CHECK(session != NULL);
    if (session != NULL) {
        CHECK(BQ_MonStart(session) != 0);
        int sawFailure = 0;
        for (int i = 0; i < 100 && !sawFailure; ++i)
            Drain(session, 20, &sawFailure);
        CHECK(sawFailure);
        /* The worker ends after its last notification; until it has, a command may still be
         * taken (and dropped). Wait for the refusal itself, within a generous bound. */
        const long bound = (long)(20000 * TimeScale());
        int refused = 0;
        for (long waited = 0; waited < bound && !refused; waited += 10) {
            refused = BQ_MonStart(session) == 0;
            if (!refused)
                SleepMs(10);
        }
        CHECK(refused);
        CHECK(BQ_SetMadr(session, 0x111) == 0);
        CHECK(BQ_FrameStop(session) == 0);
        BQ_Close(session);
    }
    unsetenv("BRONDEL_SCENARIO");
    unsetenv("BRONDEL_SIM_CLOCK");
    remove(path);
}

int main(void)
{
    atomic_int posts = 0;
    NotifyWindow window = {Post, &posts};

    CheckOrdinals();
    CheckFrameText();

#ifdef C_CLIENT_WITHOUT_CARDS
    CHECK(BQ_Open(0x260, 1, 0, 100, &window, BQ_MSG_NOTIFY) == NULL);
    CHECK(atomic_load(&posts) == 0);
    if (failures == 0)
        printf("c_client: all checks passed without card back-ends\n");
    return failures == 0 ? 0 : 1;
#endif

    CHECK(BQ_Open(0x300, 1, 0, 100, &window, BQ_MSG_NOTIFY) == NULL);

    CardSession *session = BQ_Open(0x260, 1, 0, 100, &window, BQ_MSG_NOTIFY);
    CHECK(session != NULL);
    if (session == NULL)
        return 1;

    uint8_t major = 0, minor = 0, low = 0x5A, high = 0xA5;
    CHECK(BQ_GetHWVer(session, &major, &minor) == 1);
    CHECK(major == 1 && minor == 0x02);
    CHECK(BQ_GetDllVer(session, &major, &minor) == 1);
    CHECK(major == 1 && minor == 4);
    CHECK(BQ_GetDrvVer(session, &low, &high) == 0); /* direct ports: no driver */
    CHECK(low == 0x5A && high == 0xA5);

    FrameRecord frame;
    memset(&frame, 0, sizeof frame);
    memset(frame.dataMark, ' ', sizeof frame.dataMark);
    frame.broadcastMark = frame.masterMark = frame.slaveMark = frame.controlMark =
        frame.sizeMark = ' ';
    TriggerCondition condition;
    memset(&condition, 0, sizeof condition);
    EventAction action;
    memset(&action, 0, sizeof action);
    SendFrame sendFrame;
    memset(&sendFrame, 0, sizeof sendFrame);
    sendFrame.frame.slave = 0x1F1;
    sendFrame.frame.control = 0xF;

    CHECK(BQ_SetTrigCondition(session, 9, &condition) == 1);
    CHECK(BQ_SetTrigCondition(session, 10, &condition) == 0);
    CHECK(BQ_SetEventAction(session, 4, &action) == 1);
    CHECK(BQ_SetEventAction(session, 5, &action) == 0);
    CHECK(BQ_SetSendFrame(session, 25, &sendFrame) == 1);
    CHECK(BQ_SetSendFrame(session, 26, &sendFrame) == 0);

    CHECK(BQ_SetTrigger(session, 3, 1) != 0);
    CHECK(BQ_EnableTrigger(session, 3) != 0);
    CHECK(BQ_DisableTrigger(session, 3) != 0);
    CHECK(BQ_SetError(session, &frame, 1) != 0);
    CHECK(BQ_SetError(session, &frame, 0) != 0);
    CHECK(BQ_SetMadr(session, 0x111) != 0);
    CHECK(BQ_MonStart(session) != 0);
    CHECK(BQ_MonStop(session) != 0);
    CHECK(BQ_ReInit(session) != 0);
    CHECK(BQ_FrameStart(session, 26, 1) == 0);
    CHECK(BQ_FrameStart(session, 25, 1) != 0);
    CHECK(BQ_FrameStop(session) != 0);
    CHECK(BQ_Send(session, &frame) == 0); /* outside macro mode */
    CHECK(BQ_RecvBit(session) == 0);
    CHECK(BQ_MacStart(session) == 1);
    CHECK(BQ_RCheck(session) == 0);
    CHECK(BQ_RecvBit(session) == 1);
    CHECK(BQ_Send(session, &frame) != 0);
    CHECK(BQ_MacStop(session) == 1);
    CHECK(BQ_MacStop(session) == 0);
    CHECK(BQ_Recv(session, &frame) == 0);

    int sawFailure = 0;
    Drain(session, 200, &sawFailure);
    CHECK(!sawFailure);
    CHECK(atomic_load(&posts) > 0);
    CHECK(BQ_Close(session) != 0);
    CHECK(BQ_Close(NULL) == 0);

    CheckPostAfterTheWorkerEnded(&window);

    if (failures == 0)
        printf("c_client: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
