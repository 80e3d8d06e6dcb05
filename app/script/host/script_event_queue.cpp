/*
 * Holds script events in a binary heap until the engine can take them, then runs them one by one.
 * ScrQueueEvent builds a request and either fires it or pushes it; ScrDrainEvents pops and fires
 * as long as the engine is ready. The queue and the installed firing function share one
 * process-wide state, so the firing has to be installed before events can reach the engine.
 */
#include "script_event_queue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "app_services.h"

namespace app::script {

namespace {
struct QueueState {
    std::unique_ptr<ScrEventQueue> queue;
    ScrEventFiring firing;
};

QueueState& State() {
    static QueueState state;
    return state;
}

// The engine's answer becomes the application's script state.
void Fire(const ScrEventRequest& request) {
    // Without an installed firing the request has no effect and the script state stays as it was.
    if (State().firing) AppSetScriptState(static_cast<int>(State().firing(request)));
}
}  // namespace

ScrEventQueue::ScrEventQueue() {
    auto sentinel = std::make_unique<ScrEventRequest>();
    sentinel->key = 0xFFFFFFFF;
    items_.reserve(1024);
    items_.push_back(std::move(sentinel));
}

void ScrEventQueue::Push(std::unique_ptr<ScrEventRequest> request) {
    if (!request) return;
    // With the normal priority the first two requests get 0x60000001 and 0x60000002, so the second
    // one rises above the first.
    request->key += nextSequence_++;
    items_.push_back(std::move(request));
    MoveUp(items_.size() - 1);
}

std::unique_ptr<ScrEventRequest> ScrEventQueue::Pop() {
    if (empty()) return nullptr;
    std::unique_ptr<ScrEventRequest> top = std::move(items_[1]);
    // The last leaf fills the root and then sinks; with one request left the heap is simply empty
    // afterwards.
    items_[1] = std::move(items_.back());
    items_.pop_back();
    if (!empty()) MoveDown(1);
    return top;
}

void ScrEventQueue::MoveUp(size_t at) {
    std::unique_ptr<ScrEventRequest> moving = std::move(items_[at]);
    while (at > 1 && items_[at / 2]->key <= moving->key) {
        items_[at] = std::move(items_[at / 2]);
        at /= 2;
    }
    items_[at] = std::move(moving);
}

void ScrEventQueue::MoveDown(size_t at) {
    const size_t count = size();
    std::unique_ptr<ScrEventRequest> moving = std::move(items_[at]);
    // Places up to count / 2 have a child: with 5 requests these are 1 and 2, and place 2 has
    // children 4 and 5.
    while (at <= count / 2) {
        size_t child = 2 * at;
        if (child + 1 <= count && items_[child + 1]->key > items_[child]->key) ++child;
        if (moving->key >= items_[child]->key) break;
        items_[at] = std::move(items_[child]);
        at = child;
    }
    items_[at] = std::move(moving);
}

void SetScrEventFiring(ScrEventFiring firing) { State().firing = std::move(firing); }

void ScrCreateEventQueue() {
    if (!State().queue) State().queue = std::make_unique<ScrEventQueue>();
}

void ScrDeleteEventQueue() { State().queue.reset(); }

ScrEventQueue* ScrTheEventQueue() { return State().queue.get(); }

int ScrQueueEvent(void* engineObject, void* document, AScriptObject* wrapper, uint32_t eventId, uint16_t count,
                  const scriptengine::ScrValueRecord* arguments, uint32_t extra) {
    auto request = std::make_unique<ScrEventRequest>();
    request->key = kEventPriorityNormal;
    if (arguments && count) request->arguments.assign(arguments, arguments + count);
    request->engineObject = engineObject;
    request->wrapper = wrapper;
    request->document = document;
    request->eventId = eventId;
    request->extra = extra;
    if (eventId == kEventFiredAtOnce || !State().queue) {
        // 55502 never waits; without a queue (before the start-up made it
        // or after the exit deleted it) nothing could run it later.
        if (eventId == kEventFiredAtOnce) Fire(*request);
        return 0;
    }
    State().queue->Push(std::move(request));
    return 0;
}

void ScrDrainEvents(const std::function<bool()>& ready) {
    ScrEventQueue* queue = State().queue.get();
    // Readiness is asked again before each pop, and an event queued by a running handler is taken
    // in the same loop.
    while (queue && !queue->empty() && ready()) {
        std::unique_ptr<ScrEventRequest> request = queue->Pop();
        Fire(*request);
    }
}

}  // namespace app::script
