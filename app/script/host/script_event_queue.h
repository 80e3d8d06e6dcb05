// Script events of design objects wait here until the message pump finds
// the engine ready: a max-heap of requests by key (priority in the top 4
// bits plus the sequence number at insertion), so that a higher priority
// runs first and, within one priority, the latest request first. Index 0
// holds a sentinel that is never popped. The heap grows past its first
// 1024 places rather than losing requests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "class_messages.h"

namespace app::script {

class AScriptObject;

constexpr uint32_t kEventPriorityNormal = 0x60000000;
constexpr uint32_t kEventFiredAtOnce = 55502;  // never queued

struct ScrEventRequest {
    uint32_t key = 0;
    std::vector<scriptengine::ScrValueRecord> arguments;  // a private copy
    void* engineObject = nullptr;
    AScriptObject* wrapper = nullptr;
    void* document = nullptr;
    uint32_t eventId = 0;
    uint32_t extra = 0;
};

class ScrEventQueue {
public:
    ScrEventQueue();
    // key += the next sequence number; the request takes its place.
    void Push(std::unique_ptr<ScrEventRequest> request);
    // The request of the largest key, or null when none is queued.
    std::unique_ptr<ScrEventRequest> Pop();
    size_t size() const { return items_.size() - 1; }
    bool empty() const { return size() == 0; }

private:
    void MoveUp(size_t at);
    void MoveDown(size_t at);
    std::vector<std::unique_ptr<ScrEventRequest>> items_;  // [0] the sentinel
    uint32_t nextSequence_ = 1;
};

// What runs a request: the engine's event entry with the request's
// object, document, wrapper, event, arguments and extra value; answers the
// engine's status. Installed by the program once its engine fires events.
using ScrEventFiring = std::function<uint32_t(const ScrEventRequest&)>;
void SetScrEventFiring(ScrEventFiring firing);

// The process-wide queue: made and deleted by the start-up, null outside.
void ScrCreateEventQueue();
void ScrDeleteEventQueue();
ScrEventQueue* ScrTheEventQueue();

// Queues an event with the normal priority (copying count records); 0.
// Event 55502 is fired at once instead.
int ScrQueueEvent(void* engineObject, void* document, AScriptObject* wrapper, uint32_t eventId, uint16_t count,
                  const scriptengine::ScrValueRecord* arguments, uint32_t extra);
// Runs queued requests, the latest of the highest priority first, while
// `ready` says the engine is ready; the rest stays queued.
void ScrDrainEvents(const std::function<bool()>& ready);

}  // namespace app::script
