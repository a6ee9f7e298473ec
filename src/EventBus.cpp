/*
 * Takes in events from two sources and hands them to the subscribed callbacks. Post copies an
 * event into a ring of 128 slots, while SDL events skip the ring: Dispatch translates and delivers
 * them first, then drains the ring from its head. Deliver walks the handler table that Subscribe
 * fills. Init must succeed before Post can store anything.
 */
#include "EventBus.h"

#include <cstring>

#include "Allocator.h"
#include "Logger.h"

namespace
{
constexpr const char* kTag = "EventBus";

bool IsEventType(EventType type)
{
    const auto value = static_cast<uint8_t>(type);
    return (value >= static_cast<uint8_t>(EventType::Key) && value <= static_cast<uint8_t>(EventType::ControllerDevice))
           || type == EventType::Quit;
}

int StorageFailed()
{
    Logger::Instance()->Log(LogLevel::Error, kTag, "Failed to initialize storage for event queue");
    return -1;
}
}

EventBus::EventBus()
    : mAllocator(nullptr), mCapacity(0), mCount(0), mStorage(nullptr), mHead(nullptr), mTail(nullptr)
{
    // Zeroed slots have type 0, which Subscribe and Deliver both read as free.
    std::memset(mHandlers, 0, sizeof(mHandlers));
}

EventBus::~EventBus()
{
    if (mStorage != nullptr)
        mAllocator->Free(mStorage);
}

int EventBus::Init(Allocator* allocator)
{
    // Without an allocator there is no storage to get: the same failure as a refused block.
    if (mStorage != nullptr || allocator == nullptr)
        return StorageFailed();
    mAllocator = allocator;
    mCapacity = kCapacity;
    mStorage = static_cast<Event*>(mAllocator->Allocate(sizeof(Event) * mCapacity, kStorageTag));
    // After a refused block mStorage is still null, so Init may be tried again.
    if (mStorage == nullptr)
        return StorageFailed();
    mHead = mStorage;
    mTail = mStorage;
    return 0;
}

void EventBus::Subscribe(EventType type, EventCallback callback, void* context)
{
    if (!IsEventType(type))
    {
        Logger::Instance()->Log(LogLevel::Error, kTag, "Attempted to register for invalid event");
        return;
    }
    if (callback == nullptr)
    {
        Logger::Instance()->Log(LogLevel::Error, kTag, "Attempted to register with a null pointer handler");
        return;
    }
    for (EventHandler& handler : mHandlers)
    {
        if (static_cast<uint8_t>(handler.type) == 0)
        {
            handler = {type, callback, context};
            return;
        }
    }
}

void EventBus::Post(const Event& event)
{
    // mHead equals mTail both when the ring is empty and when it is full, so mCount decides. The
    // new event is dropped and the queued ones stay. The null test is needed because a failed Init
    // leaves mCapacity at 128.
    if (mStorage == nullptr || mCount == mCapacity)
    {
        Logger::Instance()->Log(LogLevel::Warning, kTag, "WARNING: Event bus is flooded");
        return;
    }
    *mTail = event;
    mTail = Next(mTail);
    ++mCount;
}

void EventBus::Dispatch()
{
    Event event = {};
    SDL_Event sdlEvent;
    while (SDL_PollEvent(&sdlEvent))
    {
        if (TranslateEvent(&sdlEvent, &event) == 0)
            Deliver(event);
    }
    // Handlers may post while they run; the drain goes on until the ring is empty.
    while (mCount != 0)
    {
        // Copied out and its slot released before delivery, so a handler can post even from a full
        // ring: with 128 queued, mCount is 127 when the first handler runs. A post that reuses the
        // slot cannot change the event being delivered.
        event = *mHead;
        --mCount;
        mHead = Next(mHead);
        Deliver(event);
    }
}

void EventBus::Deliver(const Event& event) const
{
    for (const EventHandler& handler : mHandlers)
    {
        // Slots fill in order, so the first free one ends the list.
        if (static_cast<uint8_t>(handler.type) == 0)
            return;
        if (handler.type == event.type && handler.callback != nullptr)
            handler.callback(&event, handler.context);
    }
}

Event* EventBus::Next(Event* slot) const
{
    // With 128 slots, slot 126 leads to 127 and slot 127 back to 0.
    return slot + 1 == mStorage + mCapacity ? mStorage : slot + 1;
}
