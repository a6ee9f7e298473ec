// The event bus under subscriptions, posts, SDL events and dispatches read from the input, checked against a
// model: a bounded first-in first-out queue and handlers called in the order they subscribed. Handlers may post
// while they run. TranslateEvent also sees SDL events whose every byte comes from the input.

#include <fuzzer/FuzzedDataProvider.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "EventBus.h"
#include "FuzzCheck.h"
#include "ZoneAllocator.h"

namespace
{
constexpr size_t kPostsPerDispatch = 256; // what handlers may post during one dispatch, so that it ends

// SDL event types whose records hold no pointer, so that SDL can queue them as they are.
constexpr uint32_t kSdlTypes[] = {
    SDL_KEYDOWN, SDL_KEYUP, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEMOTION, SDL_MOUSEWHEEL,
    SDL_FINGERDOWN, SDL_FINGERUP, SDL_FINGERMOTION, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP,
    SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERDEVICEADDED, SDL_CONTROLLERDEVICEREMOVED, SDL_QUIT, SDL_USEREVENT,
    SDL_JOYAXISMOTION, SDL_KEYMAPCHANGED,
};

bool IsEventType(uint8_t type)
{
    return (type >= static_cast<uint8_t>(EventType::Key) && type <= static_cast<uint8_t>(EventType::ControllerDevice))
           || type == static_cast<uint8_t>(EventType::Quit);
}

template <typename T>
bool SameBytes(const T& a, const T& b)
{
    return memcmp(&a, &b, sizeof(T)) == 0;
}

// Only the fields of the record's own type hold defined values.
bool SameEvent(const Event& a, const Event& b)
{
    if (a.type != b.type)
        return false;
    switch (a.type)
    {
    case EventType::Key:
        return a.key.released == b.key.released && a.key.code == b.key.code;
    case EventType::MouseButton:
        return a.mouseButton.released == b.mouseButton.released && a.mouseButton.button == b.mouseButton.button
               && a.mouseButton.x == b.mouseButton.x && a.mouseButton.y == b.mouseButton.y;
    case EventType::MouseMotion:
        return SameBytes(a.mouseMotion, b.mouseMotion);
    case EventType::MouseWheel:
        return SameBytes(a.mouseWheel, b.mouseWheel);
    case EventType::Touch:
        return a.touch.phase == b.touch.phase && SameBytes(a.touch.x, b.touch.x) && SameBytes(a.touch.y, b.touch.y)
               && SameBytes(a.touch.dx, b.touch.dx) && SameBytes(a.touch.dy, b.touch.dy);
    case EventType::ControllerButton:
        return a.controllerButton.released == b.controllerButton.released
               && a.controllerButton.controller == b.controllerButton.controller
               && a.controllerButton.button == b.controllerButton.button;
    case EventType::ControllerAxis:
        return a.controllerAxis.controller == b.controllerAxis.controller
               && a.controllerAxis.axis == b.controllerAxis.axis
               && SameBytes(a.controllerAxis.value, b.controllerAxis.value);
    case EventType::ControllerDevice:
        return a.controllerDevice.removed == b.controllerDevice.removed
               && a.controllerDevice.controller == b.controllerDevice.controller;
    default:
        return true;
    }
}

struct Delivery
{
    size_t handler;
    Event event;
};

struct Harness;

struct HandlerContext
{
    Harness* harness;
    size_t index;
    bool reposts; // posts what it receives once more
};

// What the bus is expected to do, next to what it did.
struct Harness
{
    EventBus bus;
    std::vector<HandlerContext> handlers; // subscribed with a valid type and callback, in slot order
    std::vector<EventType> handlerTypes;
    std::deque<Event> queue; // the model of the bus's ring
    std::vector<Delivery> delivered;
    std::vector<Delivery> expected;
    size_t postsLeft = 0;

    void Post(const Event& event)
    {
        if (queue.size() < EventBus::kCapacity)
            queue.push_back(event);
        bus.Post(event);
    }

    // The deliveries of one event; a reposting handler puts it back in the queue while the budget lasts.
    void Expect(const Event& event)
    {
        for (size_t i = 0; i < handlers.size(); ++i)
        {
            if (handlerTypes[i] != event.type)
                continue;
            expected.push_back({i, event});
            if (handlers[i].reposts && postsLeft > 0)
            {
                --postsLeft;
                if (queue.size() < EventBus::kCapacity)
                    queue.push_back(event);
            }
        }
    }
};

void OnEvent(const Event* event, void* context)
{
    HandlerContext* handler = static_cast<HandlerContext*>(context);
    Harness* harness = handler->harness;
    harness->delivered.push_back({handler->index, *event});
    if (handler->reposts && harness->postsLeft > 0)
    {
        --harness->postsLeft;
        harness->bus.Post(*event);
    }
}

// Fills the first bytes of a record from the input, as many as it has left.
void FillFrom(FuzzedDataProvider& input, void* record, size_t size)
{
    const std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(size);
    if (!bytes.empty())
        memcpy(record, bytes.data(), bytes.size());
}

Event PostedEvent(FuzzedDataProvider& input)
{
    Event event;
    memset(&event, 0, sizeof(event));
    event.type = static_cast<EventType>(input.ConsumeIntegral<uint8_t>());
    FillFrom(input, &event.key, sizeof(event) - offsetof(Event, key));
    return event;
}

SDL_Event SdlEvent(FuzzedDataProvider& input, bool anyType)
{
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    FillFrom(input, &event, sizeof(event));
    if (!anyType)
        event.type = kSdlTypes[input.ConsumeIntegralInRange<size_t>(0, sizeof(kSdlTypes) / sizeof(kSdlTypes[0]) - 1)];
    // SDL only ever writes scancodes of its enumeration; a value outside it would not even be an SDL_Scancode.
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP)
    {
        uint32_t scancode = 0;
        memcpy(&scancode, &event.key.keysym.scancode, sizeof(scancode));
        event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode % SDL_NUM_SCANCODES);
    }
    return event;
}

enum Operation : uint8_t
{
    Subscribe,
    Post,
    PushSdl,
    Dispatch,
    Translate,
    OperationCount,
};
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (SDL_Init(SDL_INIT_EVENTS) != 0)
    {
        fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    ZoneAllocator zone(1 << 16);
    FUZZ_CHECK(zone.Init() == 0);
    Harness harness;
    harness.handlers.reserve(EventBus::kHandlerCount * 2); // contexts must not move
    FUZZ_CHECK(harness.bus.Init(&zone) == 0);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    std::vector<Event> sdlTranslated; // pushed SDL events of a kind the engine knows, as they will arrive

    while (input.remaining_bytes() > 0)
    {
        switch (input.ConsumeIntegralInRange<uint8_t>(0, OperationCount - 1))
        {
        case Subscribe:
        {
            const uint8_t type = input.ConsumeIntegral<uint8_t>();
            const bool nullCallback = input.ConsumeIntegralInRange<uint8_t>(0, 7) == 0;
            const bool reposts = input.ConsumeBool();
            const bool accepted = IsEventType(type) && !nullCallback && harness.handlers.size() < EventBus::kHandlerCount;
            harness.handlers.push_back({&harness, harness.handlers.size(), reposts});
            harness.bus.Subscribe(static_cast<EventType>(type), nullCallback ? nullptr : OnEvent, &harness.handlers.back());
            if (accepted)
                harness.handlerTypes.push_back(static_cast<EventType>(type));
            else
                harness.handlers.pop_back();
            break;
        }
        case Post:
            harness.Post(PostedEvent(input));
            break;
        case PushSdl:
        {
            SDL_Event sdlEvent = SdlEvent(input, false);
            Event translated;
            const bool known = TranslateEvent(&sdlEvent, &translated) == 0;
            if (SDL_PushEvent(&sdlEvent) == 1 && known)
                sdlTranslated.push_back(translated);
            break;
        }
        case Dispatch:
        {
            // SDL's events come first, then the ring, until it is empty.
            harness.postsLeft = kPostsPerDispatch;
            for (const Event& event : sdlTranslated)
                harness.Expect(event);
            sdlTranslated.clear();
            while (!harness.queue.empty())
            {
                const Event event = harness.queue.front();
                harness.queue.pop_front();
                harness.Expect(event);
            }
            harness.postsLeft = kPostsPerDispatch;
            harness.bus.Dispatch();
            FUZZ_CHECK(harness.delivered.size() == harness.expected.size());
            for (size_t i = 0; i < harness.expected.size(); ++i)
            {
                FUZZ_CHECK(harness.delivered[i].handler == harness.expected[i].handler);
                FUZZ_CHECK(SameEvent(harness.delivered[i].event, harness.expected[i].event));
            }
            harness.delivered.clear();
            harness.expected.clear();
            break;
        }
        case Translate:
        {
            const SDL_Event sdlEvent = SdlEvent(input, true);
            Event event;
            memset(&event, 0xA5, sizeof(event));
            const Event before = event;
            if (TranslateEvent(&sdlEvent, &event) != 0)
                FUZZ_CHECK(SameBytes(event, before));
            else
                FUZZ_CHECK(IsEventType(static_cast<uint8_t>(event.type)));
            break;
        }
        }
    }
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    return 0;
}
