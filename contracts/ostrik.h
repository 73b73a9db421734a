/* ostrik: the macro engine behind the macro window.
 *
 * Loads a macro file, runs it against an open card session through the card library's macro
 * operations, and reports what the macro prints by posting window messages. */
#ifndef OSTRIK_H
#define OSTRIK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef VELMORA_NOTIFY_WINDOW_DEFINED
#define VELMORA_NOTIFY_WINDOW_DEFINED
typedef struct NotifyWindow {
    void (*post)(void *context, uint32_t message, uintptr_t wParam, intptr_t lParam);
    void *context;
} NotifyWindow;
#endif

typedef struct OstrikEngine OstrikEngine;
struct CardSession;

/* Output kinds and the messages the macro window registers for them. */
enum {
    OSTRIK_OUTPUT_PERIODIC = 1, /* 1229: "Teiki Window" */
    OSTRIK_OUTPUT_KEY = 2,      /* 1230: "Key Window" */
    OSTRIK_OUTPUT_ERROR_6 = 6,  /* 1227: "Error Window" */
    OSTRIK_OUTPUT_ERROR_7 = 7,  /* 1228: "Error Window" */
    OSTRIK_OUTPUT_ERROR_8 = 8,  /* 1226: "Error Window" */
    OSTRIK_OUTPUT_MESSAGE = 9,  /* 1225: "Message Window" */
    OSTRIK_OUTPUT_END = 10      /* 1224: the macro has ended; nothing is fetched */
};

#define OSTRIK_ERROR_TEXT_SIZE 256
#define OSTRIK_OUTPUT_BUFFER_SIZE 272
#define OSTRIK_OUTPUT_TEXT_OFFSET 8

/* Keys: 0..9 digits, 10..18 F1..F9, 19 up, 20 down, 21 left, 22 right. */
enum { OSTRIK_KEY_UP = 19, OSTRIK_KEY_DOWN = 20, OSTRIK_KEY_LEFT = 21, OSTRIK_KEY_RIGHT = 22 };

OstrikEngine *CreateEngine(void);                                       /* NULL on failure */
int32_t AttachCard(OstrikEngine *engine, struct CardSession *session);  /* 0 = ready */
/* 0 = loaded; else `errorNumber` and `errorText` (256 characters) describe the failure. */
int32_t LoadMacro(OstrikEngine *engine, const char *path, int32_t *errorNumber, char *errorText);
void SetNotify(OstrikEngine *engine, int32_t kind, NotifyWindow *window, uint32_t message);
/* The card's bus mode (0, 1 or 2; 1 until told), which paces the macro's sends so that no
 * more than a moment's worth of frames waits in the card library. Optional. */
void SetBusMode(OstrikEngine *engine, int32_t mode);
/* Optional: 1 makes a macro that prints while FetchOutput has not yet taken the lines of that
 * kind that wait (1000) wait for room, so that every line arrives; 0 (the default) drops the
 * oldest and says so in the next fetch. For a caller that takes every line as it comes. */
void SetOutputWait(OstrikEngine *engine, int32_t wait);
int32_t ExecuteMacro(OstrikEngine *engine); /* 0 = started and runs on its own */
void AbortMacro(OstrikEngine *engine);
/* Optional: 1 when the last AbortMacro or StopEngine could not stop the macro in time; its
 * thread then runs on by itself until it ends or the program does, and this engine runs no
 * other macro. */
int32_t MacroStuck(OstrikEngine *engine);
void SetVirtualKey(OstrikEngine *engine, int32_t key, int32_t state); /* state 1 up, 0 down */
/* 0 = output taken: its text, NUL-terminated, starts at byte 8 of the 272-byte buffer. */
int32_t FetchOutput(OstrikEngine *engine, int32_t kind, uint8_t *buffer);
void StopEngine(OstrikEngine *engine);
void DestroyEngine(OstrikEngine *engine);

#ifdef __cplusplus
}
#endif

#endif /* OSTRIK_H */
