/*
 * Hands out tagged memory from a heap that is claimed once, in Init, and returned in one piece by
 * the destructor. Allocate has FindFreeBlock search the ring from mRover, lets Split cut off a
 * large surplus, and moves mRover past the result. Free finds the header in front of the pointer
 * and merges the block with free neighbours. That merging keeps two free blocks from ever being
 * adjacent, which the search depends on.
 */
#include "ZoneAllocator.h"

#include <cstdlib>
#include <cstring>

#include "Logger.h"

namespace
{
constexpr const char* kTag = "ZoneAllocator";
constexpr size_t kMegabyte = 1048576;
constexpr size_t kHeaderSize = sizeof(BlockHeader);
// 100 bytes need 32 + 100 + 4 = 136; adding 51 and clearing the low four bits gives 144, the next
// multiple of 16.
constexpr size_t kOverhead = kHeaderSize + 4 + 15; // header, trailer, rounding to 16
constexpr size_t kMinSplitRemainder = 64;
}

ZoneAllocator::ZoneAllocator(size_t heapSize)
    : mHeap(nullptr), mHeapSize(heapSize), mSentinel{}, mRover(nullptr), mAllocCount(0)
{
}

ZoneAllocator::~ZoneAllocator()
{
    free(mHeap);
}

int ZoneAllocator::Init()
{
    const bool inMegabytes = mHeapSize >= kMegabyte;
    const size_t shownSize = inMegabytes ? (mHeapSize >> 20) : mHeapSize;
    // The first block's header is written into the heap, so a smaller heap would be overrun.
    if (mHeapSize < kHeaderSize)
    {
        Logger::Instance()->Log(LogLevel::Error, kTag,
                                "Couldn't allocate a %zu byte heap: a zone needs at least %zu bytes", mHeapSize,
                                kHeaderSize);
        return -1;
    }
    mHeap = static_cast<uint8_t*>(calloc(mHeapSize, 1));
    if (mHeap == nullptr)
    {
        Logger::Instance()->Log(LogLevel::Error, kTag,
                                inMegabytes ? "Couldn't allocate a %zu megabyte heap"
                                            : "Couldn't allocate a %zu byte heap",
                                shownSize);
        return -1;
    }
    Logger::Instance()->Log(LogLevel::Info, kTag,
                            inMegabytes ? "Allocated a %zu megabyte heap at %p" : "Allocated a %zu byte heap at %p",
                            shownSize, static_cast<void*>(mHeap));

    BlockHeader* first = reinterpret_cast<BlockHeader*>(mHeap);
    // The nonzero tag keeps the sentinel from being handed out or merged, so Free can look at both
    // neighbours without testing for the heap's ends.
    mSentinel = {0, first, first, 1, 0};
    *first = {mHeapSize, &mSentinel, &mSentinel, 0, kMagic};
    mRover = first;
    return 0;
}

BlockHeader* ZoneAllocator::FindFreeBlock(size_t need)
{
    BlockHeader* cur = mRover;
    BlockHeader* candidate = mRover;
    // The block before mRover is still tried, as a candidate, before cur gets there, so one lap
    // covers the ring.
    BlockHeader* const stop = mRover->prev;
    for (;;)
    {
        if (cur == stop)
            return nullptr;
        // A free block that is too small leaves candidate alone; the block after it is in use and
        // moves candidate on.
        if (cur->tag != 0)
            candidate = cur->next;
        cur = cur->next;
        if (candidate->tag == 0 && candidate->size >= need)
            return candidate;
    }
}

void ZoneAllocator::Split(BlockHeader* block, size_t need)
{
    BlockHeader* rest = reinterpret_cast<BlockHeader*>(reinterpret_cast<uint8_t*>(block) + need);
    *rest = {block->size - need, block->next, block, 0, kMagic};
    // The old neighbour is reached through block->next, so it is relinked before that field
    // changes.
    block->next->prev = rest;
    block->size = need;
    block->next = rest;
}

void* ZoneAllocator::Allocate(size_t size, int tag)
{
    // A request too large to round is refused like any other request that cannot be met.
    const bool overflows = size > SIZE_MAX - kOverhead;
    const size_t need = overflows ? 0 : ((size + kOverhead) & ~static_cast<size_t>(15));
    if (tag == 0)
    {
        Logger::Instance()->Log(LogLevel::Error, kTag, "Zone allocation failed: tag value of 0 was used");
        return nullptr;
    }
    BlockHeader* block = (overflows || mRover == nullptr) ? nullptr : FindFreeBlock(need);
    if (block == nullptr)
    {
        Logger::Instance()->Log(LogLevel::Error, kTag, "Zone allocation failed: couldn't allocate %zu bytes",
                                overflows ? size : need);
        return nullptr;
    }
    // A surplus of 64 bytes or less stays in the block: 144 from 208 is not split, 144 from 224
    // leaves a free block of 80.
    if (block->size - need > kMinSplitRemainder)
        Split(block, need);

    block->tag = tag;
    block->magic = kMagic;
    const uint32_t trailer = kMagic;
    memcpy(reinterpret_cast<uint8_t*>(block) + block->size - sizeof(trailer), &trailer, sizeof(trailer));
    ++mAllocCount;
    mRover = block->next;
    return reinterpret_cast<uint8_t*>(block) + kHeaderSize;
}

void ZoneAllocator::Free(void* pointer)
{
    if (pointer == nullptr)
    {
        Logger::Instance()->Log(LogLevel::Error, kTag, "Attempted to free a null pointer");
        return;
    }
    BlockHeader* block = reinterpret_cast<BlockHeader*>(static_cast<uint8_t*>(pointer) - kHeaderSize);
    if (block->tag == 0)
    {
        Logger::Instance()->Log(LogLevel::Error, kTag, "Attempted to free an already-freed block");
        return;
    }
    if (block->magic != kMagic)
    {
        Logger::Instance()->Log(LogLevel::Error, kTag,
                                "Attempted to free a block with a bad magic number (heap corruption?)");
        return;
    }
    block->tag = 0;

    // Merging backwards first makes block the start of the joined range, so free neighbours of 96
    // and 208 around 144 end as one block of 448.
    BlockHeader* prev = block->prev;
    if (prev->tag == 0)
    {
        prev->size += block->size;
        prev->next = block->next;
        block->next->prev = prev;
        // The absorbed header leaves the ring, so mRover must not keep pointing at it.
        if (mRover == block)
            mRover = prev;
        block = prev;
    }
    BlockHeader* next = block->next;
    if (next->tag == 0)
    {
        block->size += next->size;
        block->next = next->next;
        next->next->prev = block;
        if (mRover == next)
            mRover = block;
    }
    --mAllocCount;
}

size_t ZoneAllocator::GetAllocCount()
{
    return mAllocCount;
}
