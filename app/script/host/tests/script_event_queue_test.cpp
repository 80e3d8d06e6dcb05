// The deferred event queue: the order requests run in, draining while the
// engine is ready, the event that never waits, and growth past the first
// 1024 places.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "app_state.h"
#include "script_event_queue.h"

namespace {

using namespace app::script;
using scriptengine::ScrValueRecord;

class ScriptEventQueue : public ::testing::Test {
protected:
    void SetUp() override {
        ScrCreateEventQueue();
        SetScrEventFiring([this](const ScrEventRequest& r) {
            fired.push_back(r.extra);
            return answer;
        });
    }
    void TearDown() override {
        ScrDeleteEventQueue();
        SetScrEventFiring(nullptr);
    }
    void Queue(uint32_t eventId, uint32_t extra) { ScrQueueEvent(nullptr, nullptr, nullptr, eventId, 0, nullptr, extra); }
    std::vector<uint32_t> fired;
    uint32_t answer = 0;  // the engine's status for each event
};

TEST_F(ScriptEventQueue, LatestOfTheHighestPriorityRunsFirst) {
    Queue(100, 'A');
    Queue(100, 'B');
    Queue(100, 'C');
    ScrDrainEvents([] { return true; });
    EXPECT_EQ(fired, (std::vector<uint32_t>{'C', 'B', 'A'}));
    // A higher priority runs before every request of a lower one.
    ScrEventQueue& queue = *ScrTheEventQueue();
    for (uint32_t i = 0; i < 5; ++i) {
        auto r = std::make_unique<ScrEventRequest>();
        r->key = kEventPriorityNormal;
        r->extra = i;
        queue.Push(std::move(r));
    }
    auto urgent = std::make_unique<ScrEventRequest>();
    urgent->key = 0x70000000;
    urgent->extra = 99;
    queue.Push(std::move(urgent));
    auto late = std::make_unique<ScrEventRequest>();
    late->key = kEventPriorityNormal;
    late->extra = 5;
    queue.Push(std::move(late));
    std::vector<uint32_t> order;
    while (auto r = queue.Pop()) order.push_back(r->extra);
    EXPECT_EQ(order, (std::vector<uint32_t>{99, 5, 4, 3, 2, 1, 0}));
    // The sentinel never comes out.
    EXPECT_EQ(queue.Pop(), nullptr);
    EXPECT_TRUE(queue.empty());
}

TEST_F(ScriptEventQueue, DrainingStopsWhenTheEngineIsNotReady) {
    for (uint32_t i = 1; i <= 4; ++i) Queue(100, i);
    int readyFor = 2;
    ScrDrainEvents([&] { return readyFor-- > 0; });
    EXPECT_EQ(fired, (std::vector<uint32_t>{4, 3}));
    EXPECT_EQ(ScrTheEventQueue()->size(), 2u);
    ScrDrainEvents([] { return true; });
    EXPECT_EQ(fired, (std::vector<uint32_t>{4, 3, 2, 1}));
}

// Each event's status becomes the application's script flags (events
// allowed, engine busy), which the message pump reads before draining.
TEST_F(ScriptEventQueue, EachEventsStatusSetsTheApplicationsScriptFlags) {
    const struct {
        uint32_t status;
        bool allowed, busy;
    } cases[] = {{0, true, false}, {1, false, true}, {2, false, true}, {3, true, true}, {35, true, true}};
    for (const auto& c : cases) {
        app::App().scriptOutcomeA = !c.allowed;
        app::App().scriptOutcomeB = !c.busy;
        if (c.status == 35) app::App().scriptOutcomeB = true;  // any other status leaves busy as it was
        answer = c.status;
        Queue(100, c.status);
        ScrDrainEvents([] { return true; });
        EXPECT_EQ(app::App().scriptOutcomeA, c.allowed) << c.status;
        EXPECT_EQ(app::App().scriptOutcomeB, c.busy) << c.status;
    }
    app::App().scriptOutcomeA = true;
    app::App().scriptOutcomeB = false;
}

TEST_F(ScriptEventQueue, ImmediateEventArgumentsAndNoQueue) {
    // 55502 is fired at once, never queued.
    Queue(kEventFiredAtOnce, 7);
    EXPECT_EQ(fired, (std::vector<uint32_t>{7}));
    EXPECT_TRUE(ScrTheEventQueue()->empty());
    // The request keeps its own copy of the arguments.
    ScrValueRecord args[2];
    args[0].payload.i32 = 11;
    args[1].payload.i32 = 22;
    std::vector<int32_t> seen;
    SetScrEventFiring([&](const ScrEventRequest& r) {
        for (const ScrValueRecord& a : r.arguments) seen.push_back(a.payload.i32);
        return 0u;
    });
    ScrQueueEvent(nullptr, nullptr, nullptr, 100, 2, args, 0);
    args[0].payload.i32 = -1;
    ScrDrainEvents([] { return true; });
    EXPECT_EQ(seen, (std::vector<int32_t>{11, 22}));
    // Without a queue nothing is kept to run later.
    ScrDeleteEventQueue();
    seen.clear();
    ScrQueueEvent(nullptr, nullptr, nullptr, 100, 2, args, 0);
    ScrDrainEvents([] { return true; });
    EXPECT_TRUE(seen.empty());
}

// More than the first 1024 places: nothing is lost and the order holds.
TEST_F(ScriptEventQueue, GrowsPastItsFirstPlaces) {
    ScrEventQueue& queue = *ScrTheEventQueue();
    std::mt19937 random(122);
    for (uint32_t i = 0; i < 3000; ++i) {
        auto r = std::make_unique<ScrEventRequest>();
        r->key = (random() % 8) << 28;
        queue.Push(std::move(r));
    }
    EXPECT_EQ(queue.size(), 3000u);
    uint32_t last = 0xFFFFFFFF;
    size_t popped = 0;
    while (auto r = queue.Pop()) {
        EXPECT_LT(r->key, last);
        last = r->key;
        ++popped;
    }
    EXPECT_EQ(popped, 3000u);
}

}  // namespace
