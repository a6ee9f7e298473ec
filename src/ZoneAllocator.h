#pragma once
#include <cstddef>
#include <cstdint>

#include "Allocator.h"

// Header at the start of every zone block; the caller's memory follows it.
struct BlockHeader
{
    uint64_t size; // whole block, header included
    BlockHeader* next;
    BlockHeader* prev;
    int32_t tag; // 0 marks a free block
    uint32_t magic;
};
static_assert(sizeof(BlockHeader) == 32, "zone block header must be 32 bytes");

// A tagged zone heap: one zero-filled heap cut into blocks kept in an address-ordered ring closed by a sentinel.
// First fit from a roving pointer; free blocks merge with free neighbours.
class ZoneAllocator : public Allocator
{
public:
    static constexpr uint32_t kMagic = 0xDA1EDEAD;

    explicit ZoneAllocator(size_t heapSize);
    ~ZoneAllocator() override;

    int Init() override;
    void* Allocate(size_t size, int tag) override;
    void Free(void* pointer) override;
    size_t GetAllocCount() override;

private:
    BlockHeader* FindFreeBlock(size_t need);
    void Split(BlockHeader* block, size_t need);

    uint8_t* mHeap;
    size_t mHeapSize;
    BlockHeader mSentinel;
    BlockHeader* mRover;
    size_t mAllocCount;
};
