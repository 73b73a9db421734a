// The per-card block behind the opaque CardSession handle of brondel.h.
//
// Shared between the caller's thread and the worker:
// - the condition tables are written by the caller without a lock, only while the worker
//   neither monitors nor sends; the channel's hand-over of the next command orders them;
// - macroMode, receiveRequest and workerActive are single words both threads read and write;
// - the ring and its indexes are guarded by ringLock.
// Everything else is written by BQ_Open before the worker starts its loop, or by the worker.
#pragma once

// Own
#include "exports.h"

// Platform
#include "platform/semaphore.h"
#include "platform/threadqueue.h"

// Standard library
#include <atomic>
#include <cstdint>
#include <memory>

struct ZemtalChannel;

namespace brondel {
inline constexpr int kRingSize = 256;
}  // namespace brondel

struct CardSession {
    std::uint16_t ioBase = 0;
    std::int32_t mode = 0;
    std::int32_t traceMode = 0;
    std::int32_t depth = 0;
    std::uint32_t workerThreadId = 0;
    std::unique_ptr<platform::Thread> workerThread;
    // Set while the worker runs; the worker clears it as it ends. Posting operations test it.
    std::atomic<bool> workerActive{false};
    ZemtalChannel *channel = nullptr;
    NotifyWindow *notifyWindow = nullptr;
    std::uint16_t triggerRegister = 0;
    std::uint8_t hwVersionMajor = 0;
    std::uint8_t hwVersionMinor = 0;
    TriggerCondition conditions[BQ_TRIGGER_CONDITIONS] = {};
    SendFrame sendFrames[BQ_SEND_FRAMES] = {};
    EventAction actions[BQ_EVENT_ACTIONS] = {};
    std::atomic<std::int32_t> macroMode{0};
    FrameRecord ring[brondel::kRingSize] = {};
    std::int32_t ringWrite = 0;
    std::int32_t ringRead = 0;
    std::int32_t ringFull = 0;
    std::shared_ptr<platform::NamedSemaphore> ringLock;
    std::atomic<std::int32_t> receiveRequest{0};
};
