#pragma once
#include <cstddef>
#include <cstdint>

#include "Event.h"

class Allocator;

using EventCallback = void (*)(const Event* event, void* context);

// One handler slot; type 0 marks it free.
struct EventHandler
{
    EventType type;
    EventCallback callback;
    void* context;
};

// Delivers translated SDL events at once and posted events from a fixed ring in zone memory, oldest first.
class EventBus
{
public:
    static constexpr uint64_t kCapacity = 128;
    static constexpr size_t kHandlerCount = 64;
    static constexpr int kStorageTag = 7;

    EventBus();
    virtual ~EventBus();

    EventBus(const EventBus&) = delete;
    EventBus& operator=(const EventBus&) = delete;

    // The allocator must outlive the bus.
    int Init(Allocator* allocator);
    // Registrations fill the slots in order and are never removed.
    void Subscribe(EventType type, EventCallback callback, void* context);
    void Post(const Event& event);
    // Returns once every SDL event pending and every posted event, also those posted meanwhile, is delivered.
    void Dispatch();

private:
    void Deliver(const Event& event) const;
    Event* Next(Event* slot) const;

    Allocator* mAllocator;
    uint64_t mCapacity;
    uint64_t mCount;
    Event* mStorage;
    Event* mHead;
    Event* mTail;
    EventHandler mHandlers[kHandlerCount];
};
