/* zemtal: the utility library both programs load.
 *
 * A two-way message channel between one caller thread and one worker thread, the per-user
 * program directory and the blank-separated token reader. C interface of libzemtal.so. */
#ifndef ZEMTAL_H
#define ZEMTAL_H

#include <stddef.h>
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

typedef struct ZemtalChannel ZemtalChannel;

/* Creates a channel. PostCommand posts `workerMessage` to the thread `workerThreadId`
 * (a platform thread identifier) once per queued command; PostNotification posts
 * `notifyMessage` to `notifyWindow` once per queued notification. Messages are
 * `messageSize` bytes. Returns NULL on failure. */
ZemtalChannel *CreateChannel(const char *name, NotifyWindow *notifyWindow,
                             uint32_t workerThreadId, uint32_t workerMessage,
                             uint32_t notifyMessage, uint32_t messageSize, int32_t depth);
int32_t CloseChannel(ZemtalChannel *channel);

/* Caller -> worker. Nonzero = accepted. */
int32_t PostCommand(ZemtalChannel *channel, const void *message, uint32_t size);
int32_t TakeCommand(ZemtalChannel *channel, void *buffer, uint32_t size);

/* Worker -> caller. While fewer than max(depth, 65536) notifications wait, every one is
 * kept; beyond that a frame notification (code 1) is dropped and counted, a status
 * notification is always kept. Nonzero = queued; 0 = dropped (or no memory left). */
int32_t PostNotification(ZemtalChannel *channel, const void *message, uint32_t size);
int32_t TakeNotification(ZemtalChannel *channel, void *buffer, uint32_t size);

/* Number of frame notifications dropped because the caller fell behind. */
uint64_t DroppedNotifications(const ZemtalChannel *channel);

/* The per-user folder for the profile and default files, with a trailing '/':
 * $VELMORA_HOME, else $XDG_CONFIG_HOME/velmora/, else ~/.config/velmora/. */
const char *ProgramDirectory(void);

/* Copies the next blank-separated token at `position` into `token` (at most
 * ZEMTAL_TOKEN_SIZE - 1 characters, NUL-terminated) and returns the position after it.
 * With no token left, or a NULL position: stores "" and returns NULL. */
#define ZEMTAL_TOKEN_SIZE 12
const char *NextToken(const char *position, char *token);

#ifdef __cplusplus
}
#endif

#endif /* ZEMTAL_H */
