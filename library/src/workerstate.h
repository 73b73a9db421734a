// The state of one card's worker, grouped by the pass that owns it: the capture passes, the
// sending (and the chip's received frame), and the rule for resting between passes. The
// passes (capture, events, transmit, macroring) include this header; worker.cpp, the loop,
// sits on top of them all.
#pragma once

// Own
#include "exports.h"

// Standard library
#include <cstdint>

struct CardSession;

namespace brondel {

// Monitor start/stop window states.
inline constexpr int kWindowWaitingForStart = 1;
inline constexpr int kWindowPassing = 2;

// A field read from the card but kept for the next assembly: the start field that closes a
// frame without an end field (a slave that did not acknowledge, a frame cut short) is also
// the first field of the next frame.
struct HeldField {
    bool held = false;
    std::uint16_t value = 0;
    std::uint16_t status = 0;
    std::uint16_t time = 0;
};

// What the capture passes and the monitor commands keep.
struct CaptureState {
    bool monitoring = false;
    int windowState = 0;  // kWindowWaitingForStart or kWindowPassing while monitoring
    HeldField heldField;  // a start field read with the previous frame
    FrameRecord noiseFrame{};
};

// What Frame Start keeps while it repeats a frame.
struct SendState {
    bool sending = false;
    int sendIndex = 0;
    std::uint32_t sent = 0;
    std::uint32_t lastSend = 0;
};

// The frame the chip received for this unit in this pass, for the macro ring.
struct ReceiveState {
    bool received = false;
    FrameRecord receivedFrame{};
};

// What the rest at the end of a pass is decided by.
struct RestState {
    // Something came from the card or the caller during this pass, so the next pass does not
    // rest.
    bool busyPass = false;
    // Passes in a row that found nothing; a bus quiet for a while is polled less often.
    unsigned quietPasses = 0;
    // Card clock of the last frame the chip delivered for this unit.
    std::uint32_t lastChipFrame = 0;
    bool chipFrameSeen = false;
    // That frame came within kChipBusyWindowMs of the one before it.
    bool chipFramesFollow = false;
};

struct Worker {
    explicit Worker(CardSession &s) : session(s) {}

    CardSession &session;
    // One buffer for everything: commands are read into it, frames assembled in its
    // payload and notifications sent from it.
    CommandMessage message{};
    CaptureState capture;
    SendState send;
    ReceiveState receive;
    RestState rest;

    FrameRecord &record() { return *reinterpret_cast<FrameRecord *>(message.payload); }
};

// Sends the message buffer with `code` as a notification. False when the channel refused it:
// only a frame is refused for the caller's backlog (a report of the worker always goes in),
// and any notification when no memory is left.
bool Notify(Worker &worker, std::int32_t code);

// Posts BQ_MSG_WORKER_WAKE to the worker of `session`, if it runs: wakes a resting worker when
// the caller changed what it is to do without a command (macro mode switched on).
void WakeWorker(CardSession &session);

}  // namespace brondel
