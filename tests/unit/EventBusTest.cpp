/*
 * Drives an EventBus from its two sources, Post and the SDL queue, and checks what reaches the
 * handlers when Dispatch runs. Handlers receive a Probe as context and append to a shared
 * Recorder, which makes the order across handlers visible. RecordingAllocator shows what storage
 * the bus takes and returns. InitBus is called by the tests and not by SetUp, because some of them
 * need a bus without its ring.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EventBus.h"
#include "TestSupport.h"
#include "ZoneAllocator.h"

namespace
{
// Whole lines as LogCapture::Lines() returns them, without the stamp. Comparing complete lists
// also proves that nothing else was logged.
const char kFlooded[] = "[W]  [EventBus] WARNING: Event bus is flooded";
const char kStorageFailed[] = "[E]  [EventBus] Failed to initialize storage for event queue";
const char kInvalidType[] = "[E]  [EventBus] Attempted to register for invalid event";
const char kNullHandler[] = "[E]  [EventBus] Attempted to register with a null pointer handler";

// Records what the bus asks of its allocator; can be told to refuse.
class RecordingAllocator : public Allocator
{
public:
    int Init() override { return 0; }
    void* Allocate(size_t size, int tag) override
    {
        // Noted before the refusal check, so a refused request leaves its size and tag here as
        // well.
        lastSize = size;
        lastTag = tag;
        if (refuse)
            return nullptr;
        // Counted after the refusal check, so live is the number of blocks really handed out.
        ++live;
        lastBlock = std::malloc(size);
        return lastBlock;
    }
    void Free(void* pointer) override
    {
        freed.push_back(pointer);
        --live;
        std::free(pointer);
    }
    size_t GetAllocCount() override { return live; }

    bool refuse = false;
    size_t live = 0;
    size_t lastSize = 0;
    int lastTag = 0;
    void* lastBlock = nullptr;
    std::vector<void*> freed;
};

// What one handler saw, in call order across all handlers.
struct Delivery
{
    int handler;
    // A copy, so it stays readable after the handler returns, whatever the bus does with its own
    // storage.
    Event event;
};

struct Recorder
{
    std::vector<Delivery> deliveries;
    // Needed by handlers that post from inside a delivery.
    EventBus* bus = nullptr;
};

// A handler whose context is one of these; id tells handlers apart.
struct Probe
{
    // The bus gets the address of the Probe as a plain pointer, so a Probe has to stay in place
    // until the last Dispatch that may use it.
    Recorder* recorder;
    int id;
};

void Record(const Event* event, void* context)
{
    auto* probe = static_cast<Probe*>(context);
    probe->recorder->deliveries.push_back({probe->id, *event});
}

// An event of the type with an all-zero payload, as a component that builds one itself makes it.
Event BlankEvent(EventType type)
{
    Event event;
    std::memset(&event, 0, sizeof(event));
    event.type = type;
    return event;
}

// Posts a Quit when a key goes down, as the application's Escape binding does.
void PostQuitOnKeyDown(const Event* event, void* context)
{
    // Recorded before posting, so the key comes ahead of the Quit it causes.
    Record(event, context);
    // released is 0 for a press and 1 for a release, so pressing and letting go posts one Quit,
    // not two.
    if (event->key.released == 0)
        static_cast<Probe*>(context)->recorder->bus->Post(BlankEvent(EventType::Quit));
}

Event MotionEvent(int32_t x)
{
    Event event = BlankEvent(EventType::MouseMotion);
    event.mouseMotion.x = x;
    return event;
}

SDL_Event BlankSdlEvent(uint32_t type)
{
    SDL_Event sdlEvent;
    std::memset(&sdlEvent, 0, sizeof(sdlEvent));
    sdlEvent.type = type;
    return sdlEvent;
}

void Push(SDL_Event sdlEvent)
{
    // SDL_PushEvent returns 1 when the event was queued and 0 when a filter dropped it. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(SDL_PushEvent(&sdlEvent), 1) << SDL_GetError();
}

void PushKey(uint32_t type, SDL_Scancode scancode)
{
    SDL_Event sdlEvent = BlankSdlEvent(type);
    // key.state stays 0, which is SDL_RELEASED, for both directions, so the event type alone tells
    // a press from a release.
    sdlEvent.key.keysym.scancode = scancode;
    Push(sdlEvent);
}

void PushMotion(int32_t x)
{
    SDL_Event sdlEvent = BlankSdlEvent(SDL_MOUSEMOTION);
    sdlEvent.motion.x = x;
    Push(sdlEvent);
}

std::vector<int32_t> MotionXs(const Recorder& recorder)
{
    std::vector<int32_t> xs;
    // Reads the motion payload without looking at the type, so it suits recorders that were fed
    // motion events only.
    for (const Delivery& delivery : recorder.deliveries)
        xs.push_back(delivery.event.mouseMotion.x);
    return xs;
}

// The count values starting at first: Range(100, 128) runs from 100 to 227.
std::vector<int32_t> Range(int32_t first, int32_t count)
{
    std::vector<int32_t> values;
    for (int32_t i = 0; i < count; ++i)
        values.push_back(first + i);
    return values;
}

class EventBusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        // Events left in the queue, by start-up or an earlier test, would otherwise be delivered
        // by the first Dispatch.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        mRecorder.bus = &mBus;
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_EVENTS); }

    void InitBus() { ASSERT_EQ(mBus.Init(&mAllocator), 0); }

    // Declared before mBus so that it is destroyed after it: the bus returns its ring to this
    // allocator in its destructor.
    RecordingAllocator mAllocator;
    EventBus mBus;
    Recorder mRecorder;
    Probe mProbe{&mRecorder, 0};
};
}

TEST_F(EventBusTest, InitTakesOneRingBlockWithTagSevenAndTheDestructorReturnsIt)
{
    // Lives outside the block so that it can be examined after the bus is gone.
    RecordingAllocator allocator;
    {
        EventBus bus;
        ASSERT_EQ(bus.Init(&allocator), 0);
        EXPECT_EQ(allocator.lastSize, 128 * sizeof(Event));
        EXPECT_EQ(allocator.lastTag, 7);
        EXPECT_EQ(allocator.live, 1u);
    }
    EXPECT_EQ(allocator.live, 0u);
    // One free, of the very block that was handed out.
    ASSERT_EQ(allocator.freed.size(), 1u);
    EXPECT_EQ(allocator.freed[0], allocator.lastBlock);
}

TEST_F(EventBusTest, InitOnTheZoneAllocator)
{
    // One mebibyte, ample for the single ring block. The zone has to be initialised before the bus
    // asks it for memory.
    ZoneAllocator zone(1 << 20);
    ASSERT_EQ(zone.Init(), 0);
    {
        EventBus bus;
        ASSERT_EQ(bus.Init(&zone), 0);
        EXPECT_EQ(zone.GetAllocCount(), 1u);
    }
    EXPECT_EQ(zone.GetAllocCount(), 0u);
}

TEST_F(EventBusTest, InitFailuresLogTheErrorLine)
{
    RecordingAllocator refusing;
    refusing.refuse = true;
    EventBus noStorage;
    EventBus noAllocator;
    test::LogCapture capture;
    // Runs inside the capture, so the three expected lines also show that a successful Init logs
    // nothing.
    InitBus();
    EXPECT_EQ(mBus.Init(&mAllocator), -1); // a second Init keeps the first ring
    EXPECT_EQ(noStorage.Init(&refusing), -1);
    EXPECT_EQ(noAllocator.Init(nullptr), -1);
    EXPECT_EQ(capture.Lines(), std::vector<std::string>(3, kStorageFailed));
    // One block is still out: the refused second Init neither released the first ring nor kept
    // another.
    EXPECT_EQ(mAllocator.live, 1u);
    EXPECT_EQ(refusing.live, 0u);
}

TEST_F(EventBusTest, SixtyFifthSubscriptionIsIgnored)
{
    InitBus();
    // Filled completely before any address is taken, since a growing vector would move its
    // elements and leave the bus with stale pointers.
    std::vector<Probe> probes;
    for (int i = 0; i < 65; ++i)
        probes.push_back({&mRecorder, i});
    test::LogCapture capture;
    for (Probe& probe : probes)
        mBus.Subscribe(EventType::MouseMotion, Record, &probe);
    // A single event is enough: it produces one delivery for each subscription that was kept.
    mBus.Post(MotionEvent(1));
    mBus.Dispatch();
    EXPECT_TRUE(capture.Lines().empty()) << "a full table takes the registration without a message";
    ASSERT_EQ(mRecorder.deliveries.size(), 64u);
    // Handlers 0 to 63 answer in order, so the missing one is the last to subscribe, number 64.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(mRecorder.deliveries[i].handler, i);
}

TEST_F(EventBusTest, SubscribeRefusesInvalidTypesAndNullCallbacksWithoutTakingASlot)
{
    InitBus();
    test::LogCapture capture;
    // These lie outside the accepted type values, which are 1 to 8 and 11.
    for (int type : {0, 9, 10, 12, 255})
        mBus.Subscribe(static_cast<EventType>(type), Record, &mProbe);
    mBus.Subscribe(EventType::Key, nullptr, &mProbe);
    std::vector<Probe> probes;
    // Exactly as many as the table holds, so one slot lost to a refused call would leave 63
    // deliveries.
    for (int i = 0; i < 64; ++i)
        probes.push_back({&mRecorder, i});
    for (Probe& probe : probes)
        mBus.Subscribe(EventType::MouseMotion, Record, &probe);
    mBus.Post(MotionEvent(1));
    mBus.Dispatch();

    // Five invalid types come first and the null callback last, in the order of the calls above.
    std::vector<std::string> expected(5, kInvalidType);
    expected.push_back(kNullHandler);
    EXPECT_EQ(capture.Lines(), expected);
    EXPECT_EQ(mRecorder.deliveries.size(), 64u) << "refused registrations must leave all 64 slots free";
}

TEST_F(EventBusTest, FloodedRingDropsThe129thAndKeepsTheRest)
{
    InitBus();
    mBus.Subscribe(EventType::MouseMotion, Record, &mProbe);
    test::LogCapture capture;
    // Posts x from 0 to 128. The first 128 fit, so every slot of the ring is usable, and the one
    // dropped is the newest, 128.
    for (int32_t i = 0; i < 129; ++i)
        mBus.Post(MotionEvent(i));
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{kFlooded});
    mBus.Dispatch();
    EXPECT_EQ(MotionXs(mRecorder), Range(0, 128));
}

TEST_F(EventBusTest, PostsWrapRoundTheRingInOrder)
{
    InitBus();
    mBus.Subscribe(EventType::MouseMotion, Record, &mProbe);
    // Moves the ring's position on by 100, so that the next round has to cross the end of the
    // block.
    for (int32_t i = 0; i < 100; ++i)
        mBus.Post(MotionEvent(i));
    mBus.Dispatch();
    EXPECT_EQ(MotionXs(mRecorder), Range(0, 100));

    mRecorder.deliveries.clear();
    test::LogCapture capture;
    // From position 100, the 128 events take slots 100 to 127 and then 0 to 99: 28 + 100. No
    // warning may appear, as the ring is exactly full.
    for (int32_t i = 100; i < 228; ++i) // fills the whole ring across its end
        mBus.Post(MotionEvent(i));
    EXPECT_TRUE(capture.Lines().empty());
    mBus.Dispatch();
    EXPECT_EQ(MotionXs(mRecorder), Range(100, 128));
}

TEST_F(EventBusTest, PostBeforeInitIsDroppedWithTheWarning)
{
    // Subscribing works without Init, as the delivery of 6 below shows; it is the posted 5 that
    // has nowhere to go.
    mBus.Subscribe(EventType::MouseMotion, Record, &mProbe);
    test::LogCapture capture;
    mBus.Post(MotionEvent(5));
    PushMotion(6);
    mBus.Dispatch();
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{kFlooded});
    EXPECT_EQ(MotionXs(mRecorder), std::vector<int32_t>{6}) << "SDL events still arrive without a ring";
}

TEST_F(EventBusTest, HandlersOfOneTypeAreCalledInSubscriptionOrder)
{
    InitBus();
    Probe first{&mRecorder, 1};
    Probe second{&mRecorder, 2};
    Probe other{&mRecorder, 3};
    mBus.Subscribe(EventType::MouseMotion, Record, &first);
    mBus.Subscribe(EventType::Key, Record, &other);
    mBus.Subscribe(EventType::MouseMotion, Record, &second);
    PushMotion(10);
    PushMotion(11);
    mBus.Dispatch();
    ASSERT_EQ(mRecorder.deliveries.size(), 4u);
    // An event goes to its handlers one after the other before the next event begins, giving 1, 2,
    // 1, 2 and not 1, 1, 2, 2. The Key handler subscribed in between stays silent.
    const int handlers[] = {1, 2, 1, 2};
    const int32_t xs[] = {10, 10, 11, 11};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(mRecorder.deliveries[i].handler, handlers[i]);
        EXPECT_EQ(mRecorder.deliveries[i].event.type, EventType::MouseMotion);
        EXPECT_EQ(mRecorder.deliveries[i].event.mouseMotion.x, xs[i]);
    }
}

TEST_F(EventBusTest, UntranslatedSdlEventsReachNoHandler)
{
    InitBus();
    // The type values that Subscribe accepts, so any event translated by mistake would be
    // recorded.
    for (int type : {1, 2, 3, 4, 5, 6, 7, 8, 11})
        mBus.Subscribe(static_cast<EventType>(type), Record, &mProbe);
    for (uint32_t type : {SDL_WINDOWEVENT, SDL_CONTROLLERDEVICEREMAPPED, SDL_JOYBUTTONDOWN, SDL_USEREVENT})
        Push(BlankSdlEvent(type));
    mBus.Dispatch();
    EXPECT_TRUE(mRecorder.deliveries.empty());
    // Peeking without a buffer counts the queued events and removes none.
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0) << "all were polled";
}

TEST_F(EventBusTest, QuitPostedFromAKeyHandlerArrivesAfterThePendingSdlEvents)
{
    InitBus();
    Probe keys{&mRecorder, 1};
    Probe motions{&mRecorder, 2};
    Probe quits{&mRecorder, 3};
    mBus.Subscribe(EventType::Key, PostQuitOnKeyDown, &keys);
    mBus.Subscribe(EventType::MouseMotion, Record, &motions);
    mBus.Subscribe(EventType::Quit, Record, &quits);
    // The press makes its handler post a Quit into the ring, but the motion and the release are
    // still waiting in SDL's queue. Dispatch empties that queue before the ring, so the order is
    // press, motion, release, Quit.
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    PushMotion(3);
    PushKey(SDL_KEYUP, SDL_SCANCODE_ESCAPE);
    mBus.Dispatch();
    ASSERT_EQ(mRecorder.deliveries.size(), 4u);
    EXPECT_EQ(mRecorder.deliveries[0].handler, 1);
    EXPECT_EQ(mRecorder.deliveries[0].event.key.code, KeyCode::Escape);
    EXPECT_EQ(mRecorder.deliveries[1].handler, 2);
    EXPECT_EQ(mRecorder.deliveries[2].handler, 1);
    EXPECT_EQ(mRecorder.deliveries[2].event.key.released, 1);
    EXPECT_EQ(mRecorder.deliveries[3].handler, 3);
    EXPECT_EQ(mRecorder.deliveries[3].event.type, EventType::Quit);

    mRecorder.deliveries.clear();
    mBus.Dispatch();
    EXPECT_TRUE(mRecorder.deliveries.empty()) << "the ring was emptied by the first Dispatch";
}

TEST_F(EventBusTest, EventsPostedWhileDrainingArriveBeforeDispatchReturns)
{
    InitBus();
    Probe keys{&mRecorder, 1};
    Probe quits{&mRecorder, 2};
    mBus.Subscribe(EventType::Key, PostQuitOnKeyDown, &keys);
    mBus.Subscribe(EventType::Quit, Record, &quits);
    // Posted directly and not pushed through SDL, so the handler runs while the ring itself is
    // being drained. The blank payload has released at 0, which makes this a press.
    Event key = BlankEvent(EventType::Key);
    key.key.code = KeyCode::Escape;
    mBus.Post(key);
    mBus.Dispatch();
    // The Quit was added during the drain, so Dispatch must keep going until the ring is empty and
    // not stop at the number of events it found at the start.
    ASSERT_EQ(mRecorder.deliveries.size(), 2u);
    EXPECT_EQ(mRecorder.deliveries[0].handler, 1);
    EXPECT_EQ(mRecorder.deliveries[1].handler, 2);
}
