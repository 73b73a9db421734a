/* brondel: access to the Korvex IEBus analyser card.
 *
 * C interface of libbrondel.so. Every record crosses this boundary by copy and has a fixed,
 * little-endian byte layout that is also stored in files; the layouts are checked below.
 * All operations except the two frame-text ones take the session first and return int32_t:
 * nonzero for success, 0 for failure (BQ_RecvFrom returns a notification code or -1). */
#ifndef BRONDEL_H
#define BRONDEL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BQ_DATA_ENTRIES 257

/* Window messages (fixed numbers). */
#define BQ_MSG_NOTIFY 1124u        /* channel -> caller window: a notification is waiting */
#define BQ_MSG_WORKER_START 1125u  /* library -> worker: begin the loop */
#define BQ_MSG_WORKER_COMMAND 1126u /* channel -> worker: a command is waiting */
#define BQ_MSG_WORKER_QUIT 1127u   /* library -> worker: quit */
#define BQ_MSG_WORKER_WAKE 1128u   /* library -> worker: look again (taken and ignored) */

/* Command codes (caller -> worker). */
enum {
    BQ_CMD_MONITOR_START = 1,
    BQ_CMD_MONITOR_STOP = 2,
    BQ_CMD_REINIT = 3,
    BQ_CMD_SET_ERROR_ARM = 4,
    BQ_CMD_SET_TRIGGER_LEVEL = 5,
    BQ_CMD_SET_TRIGGER_MASK = 6,
    BQ_CMD_SET_ERROR_VALUES = 7,
    BQ_CMD_FRAME_START = 8,
    BQ_CMD_FRAME_STOP = 9,
    BQ_CMD_SEND = 10,
    BQ_CMD_MACRO_ENTER = 11,
    BQ_CMD_MACRO_LEAVE = 12,
    BQ_CMD_SET_MASTER_ADDRESS = 13,
    BQ_CMD_RECEIVE_REQUEST = 14
};

/* Notification codes (worker -> caller, results of BQ_RecvFrom). */
enum {
    BQ_NOTE_FRAME = 1,
    BQ_NOTE_FAILED = 3,
    BQ_NOTE_OVERFLOW = 5,
    BQ_NOTE_SEND_DONE = 6,
    BQ_NOTE_RECEIVE_FULL = 7,
    BQ_NOTE_RECEIVE_STOPPED = 8
};

/* Where the library and the channel post their messages. The callback may be called from
 * any thread; an implementation hands the message to the thread that owns the window. */
#ifndef VELMORA_NOTIFY_WINDOW_DEFINED
#define VELMORA_NOTIFY_WINDOW_DEFINED
typedef struct NotifyWindow {
    void (*post)(void *context, uint32_t message, uintptr_t wParam, intptr_t lParam);
    void *context;
} NotifyWindow;
#endif

/* The card's condition tables: BQ_SetTrigCondition takes 0..BQ_TRIGGER_CONDITIONS-1,
 * BQ_SetSendFrame and BQ_FrameStart 0..BQ_SEND_FRAMES-1 (the frames "A" to "Z"),
 * BQ_SetEventAction one of the action indexes below. */
#define BQ_TRIGGER_CONDITIONS 10
#define BQ_SEND_FRAMES 26
#define BQ_EVENT_ACTIONS 5

/* The event actions by index. */
enum {
    BQ_ACTION_MONITOR_START = 0,
    BQ_ACTION_MONITOR_STOP = 1,
    BQ_ACTION_QUALIFY = 2,
    BQ_ACTION_NOISE = 3,
    BQ_ACTION_HIGHLIGHT = 4
};

/* EventAction.condition: how its events combine; any other value is sequential. */
enum { BQ_CONDITION_AND = 0, BQ_CONDITION_OR = 1, BQ_CONDITION_SEQUENTIAL = 2 };

/* EventAction.event: the slots of an action, each empty, a trigger condition's index or the
 * external trigger ("E"). */
#define BQ_EVENT_SLOTS 5
#define BQ_EVENT_EMPTY (-1)
#define BQ_EVENT_EXTERNAL 10

/* The marks of a FrameRecord's fields. A captured frame carries error marks; a trigger
 * condition's pattern carries compare flags (any mark but blank compares the field); the
 * noise frame marks the field before the one to disturb. */
#define BQ_MARK_BLANK ' '
#define BQ_MARK_PARITY 'p'
#define BQ_MARK_ACK 'a'
#define BQ_MARK_TIMING 't'
#define BQ_MARK_COMPARED 'V'
#define BQ_MARK_ERROR_POINT 'E'

/* The error words of a TriggerCondition (masterError ... dataError): which error marks of
 * the field match. timingError is 1 for any timing mark anywhere in the frame. */
#define BQ_ERROR_ACK 1
#define BQ_ERROR_PARITY 2

/* The data marks a frame's length field can ask for (length 0 means 256). */
#define BQ_FRAME_DATA_MAX 256

#pragma pack(push, 1)

/* One IEBus frame, with its error marks (BQ_MARK_BLANK, _PARITY, _ACK, _TIMING). */
typedef struct FrameRecord {
    int32_t highlight;
    int32_t error;
    int32_t extEvent;
    uint32_t seq;
    uint32_t time;
    uint8_t broadcast; /* 0 broadcast, 1 individual */
    char broadcastMark;
    uint16_t master;
    char masterMark;
    uint8_t reserved25;
    uint16_t slave;
    char slaveMark;
    uint8_t control;
    char controlMark;
    uint8_t size;
    char sizeMark;
    uint8_t data[BQ_DATA_ENTRIES];
    char dataMark[BQ_DATA_ENTRIES];
    uint8_t reserved547;
    int32_t dataCount; /* valid entries of data/dataMark, 0..257 */
} FrameRecord;

/* The unit of the channel in both directions. A frame fills the first 552 payload bytes;
 * the `once` word of command 8 sits at payload offset 552. */
typedef struct CommandMessage {
    int32_t code;
    uint8_t payload[556];
} CommandMessage;

/* A frame pattern: marks are compare flags (blank = don't care), followed by error words. */
typedef struct TriggerCondition {
    FrameRecord frame;
    int32_t masterError;  /* BQ_ERROR_ACK, BQ_ERROR_PARITY */
    int32_t slaveError;
    int32_t controlError;
    int32_t sizeError;
    int32_t dataError;
    int32_t timingError;  /* 1: any BQ_MARK_TIMING matches */
} TriggerCondition;

typedef struct EventAction {
    int32_t enable;
    int32_t condition;   /* BQ_CONDITION_AND, BQ_CONDITION_OR, other sequential */
    int32_t event[BQ_EVENT_SLOTS];  /* BQ_EVENT_EMPTY, a trigger condition, BQ_EVENT_EXTERNAL */
    int32_t satisfied[BQ_EVENT_SLOTS];
    int32_t sequencePos;
} EventAction;

typedef struct SendFrame {
    FrameRecord frame;
    uint32_t intervalMs;
    uint32_t sendCount; /* 0 = until Frame Stop */
} SendFrame;

#pragma pack(pop)

/* Drawing interface in place of a device context. Colours are 0x00BBGGRR. */
#define BQ_BKMODE_TRANSPARENT 1
#define BQ_BKMODE_OPAQUE 2
#define BQ_MAPMODE_TEXT 1

typedef struct FrameFontDescription {
    const char *face;   /* "Terminal" */
    int32_t cellHeight; /* 16 */
    int32_t width;      /* 0: the font's own */
    int32_t fixedPitch; /* 1 */
} FrameFontDescription;

typedef struct DrawContext {
    void *context;
    void (*setBackgroundMode)(void *context, int32_t mode);
    void (*setBackgroundColor)(void *context, uint32_t color);
    void (*setTextColor)(void *context, uint32_t color);
    /* Returns the previous mapping mode. */
    int32_t (*setMapMode)(void *context, int32_t mode);
    /* Selects a font, returns the previously selected one (NULL for the context's own). */
    const FrameFontDescription *(*selectFont)(void *context, const FrameFontDescription *font);
    void (*drawText)(void *context, int32_t x, int32_t y, const char *text, int32_t length);
    void (*measureText)(void *context, const char *text, int32_t length, int32_t *width,
                        int32_t *height);
} DrawContext;

typedef struct CardSession CardSession;

/* Frame text: "%05lu %010lu %1d%c%03X%c%03X%c%1X%c%02X%c" then "%02X%c" per data entry.
 * `text` must hold at least BQ_FRAME_TEXT_SIZE characters. */
#define BQ_FRAME_TEXT_SIZE 1008
int32_t BQ_MakeFrameText(const FrameRecord *record, char *text);
int32_t BQ_DrawFrameText(const FrameRecord *record, DrawContext *hdc, int32_t width,
                         int32_t height, int32_t *x, int32_t *y, int32_t selected);

CardSession *BQ_Open(uint16_t ioBase, int32_t mode, int32_t traceMode, int32_t depth,
                     NotifyWindow *notifyWindow, uint32_t notifyMessage);
int32_t BQ_Close(CardSession *session);

int32_t BQ_MonStart(CardSession *session);
int32_t BQ_MonStop(CardSession *session);
int32_t BQ_ReInit(CardSession *session);
int32_t BQ_SetError(CardSession *session, const FrameRecord *record, int32_t immediate);
int32_t BQ_SetTrigger(CardSession *session, int32_t input, int32_t level);
int32_t BQ_EnableTrigger(CardSession *session, int32_t input);
int32_t BQ_DisableTrigger(CardSession *session, int32_t input);
int32_t BQ_FrameStart(CardSession *session, int32_t index, int32_t once);
int32_t BQ_FrameStop(CardSession *session);
int32_t BQ_Send(CardSession *session, const FrameRecord *record);
int32_t BQ_SetMadr(CardSession *session, int32_t address);
int32_t BQ_RecvFrom(CardSession *session, FrameRecord *record);

int32_t BQ_GetHWVer(CardSession *session, uint8_t *major, uint8_t *minor);
int32_t BQ_GetDrvVer(CardSession *session, uint8_t *low, uint8_t *high);
int32_t BQ_GetDllVer(CardSession *session, uint8_t *major, uint8_t *minor);

int32_t BQ_SetTrigCondition(CardSession *session, int32_t index, const TriggerCondition *condition);
int32_t BQ_SetEventAction(CardSession *session, int32_t index, const EventAction *action);
int32_t BQ_SetSendFrame(CardSession *session, int32_t index, const SendFrame *frame);

int32_t BQ_MacStart(CardSession *session);
int32_t BQ_MacStop(CardSession *session);
int32_t BQ_RecvBit(CardSession *session);
int32_t BQ_RCheck(CardSession *session);
int32_t BQ_Recv(CardSession *session, FrameRecord *frame);

/* Library entry of ordinal 1: does nothing and reports success. */
int32_t BQ_DllMain(void);

/* Fixed export numbers: BQ_OrdinalTable[n] is the operation of ordinal n (1..28);
 * entry 0 is empty. A caller casts `function` to the operation's type. */
typedef struct BQ_OrdinalEntry {
    int32_t ordinal;
    const char *name;
    void (*function)(void);
} BQ_OrdinalEntry;
#define BQ_ORDINAL_COUNT 28
extern const BQ_OrdinalEntry BQ_OrdinalTable[BQ_ORDINAL_COUNT + 1];

#ifdef __cplusplus
}
#endif

/* Layout checks: these records are exchanged with callers and stored in files. */
#ifdef __cplusplus
#define BQ_STATIC_ASSERT static_assert
#else
#define BQ_STATIC_ASSERT _Static_assert
#endif
BQ_STATIC_ASSERT(sizeof(FrameRecord) == 552, "FrameRecord size");
BQ_STATIC_ASSERT(offsetof(FrameRecord, highlight) == 0, "highlight");
BQ_STATIC_ASSERT(offsetof(FrameRecord, error) == 4, "error");
BQ_STATIC_ASSERT(offsetof(FrameRecord, extEvent) == 8, "extEvent");
BQ_STATIC_ASSERT(offsetof(FrameRecord, seq) == 12, "seq");
BQ_STATIC_ASSERT(offsetof(FrameRecord, time) == 16, "time");
BQ_STATIC_ASSERT(offsetof(FrameRecord, broadcast) == 20, "broadcast");
BQ_STATIC_ASSERT(offsetof(FrameRecord, broadcastMark) == 21, "broadcastMark");
BQ_STATIC_ASSERT(offsetof(FrameRecord, master) == 22, "master");
BQ_STATIC_ASSERT(offsetof(FrameRecord, masterMark) == 24, "masterMark");
BQ_STATIC_ASSERT(offsetof(FrameRecord, reserved25) == 25, "reserved25");
BQ_STATIC_ASSERT(offsetof(FrameRecord, slave) == 26, "slave");
BQ_STATIC_ASSERT(offsetof(FrameRecord, slaveMark) == 28, "slaveMark");
BQ_STATIC_ASSERT(offsetof(FrameRecord, control) == 29, "control");
BQ_STATIC_ASSERT(offsetof(FrameRecord, controlMark) == 30, "controlMark");
BQ_STATIC_ASSERT(offsetof(FrameRecord, size) == 31, "size");
BQ_STATIC_ASSERT(offsetof(FrameRecord, sizeMark) == 32, "sizeMark");
BQ_STATIC_ASSERT(offsetof(FrameRecord, data) == 33, "data");
BQ_STATIC_ASSERT(offsetof(FrameRecord, dataMark) == 290, "dataMark");
BQ_STATIC_ASSERT(offsetof(FrameRecord, reserved547) == 547, "reserved547");
BQ_STATIC_ASSERT(offsetof(FrameRecord, dataCount) == 548, "dataCount");
BQ_STATIC_ASSERT(sizeof(CommandMessage) == 560, "CommandMessage size");
BQ_STATIC_ASSERT(offsetof(CommandMessage, code) == 0, "code");
BQ_STATIC_ASSERT(offsetof(CommandMessage, payload) == 4, "payload");
BQ_STATIC_ASSERT(sizeof(TriggerCondition) == 576, "TriggerCondition size");
BQ_STATIC_ASSERT(offsetof(TriggerCondition, masterError) == 552, "masterError");
BQ_STATIC_ASSERT(offsetof(TriggerCondition, slaveError) == 556, "slaveError");
BQ_STATIC_ASSERT(offsetof(TriggerCondition, controlError) == 560, "controlError");
BQ_STATIC_ASSERT(offsetof(TriggerCondition, sizeError) == 564, "sizeError");
BQ_STATIC_ASSERT(offsetof(TriggerCondition, dataError) == 568, "dataError");
BQ_STATIC_ASSERT(offsetof(TriggerCondition, timingError) == 572, "timingError");
BQ_STATIC_ASSERT(sizeof(EventAction) == 52, "EventAction size");
BQ_STATIC_ASSERT(offsetof(EventAction, enable) == 0, "enable");
BQ_STATIC_ASSERT(offsetof(EventAction, condition) == 4, "condition");
BQ_STATIC_ASSERT(offsetof(EventAction, event) == 8, "event");
BQ_STATIC_ASSERT(offsetof(EventAction, satisfied) == 28, "satisfied");
BQ_STATIC_ASSERT(offsetof(EventAction, sequencePos) == 48, "sequencePos");
BQ_STATIC_ASSERT(sizeof(SendFrame) == 560, "SendFrame size");
BQ_STATIC_ASSERT(offsetof(SendFrame, intervalMs) == 552, "intervalMs");
BQ_STATIC_ASSERT(offsetof(SendFrame, sendCount) == 556, "sendCount");
#undef BQ_STATIC_ASSERT

#endif /* BRONDEL_H */
