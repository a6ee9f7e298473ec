// The zone allocator under a sequence of operations read from the input. Every live block is filled with a
// pattern of its own, so a block handed out twice, or a header written into someone's block, shows as a changed
// pattern; the live count is checked after every step, and once everything is freed the whole heap must be one
// block again.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "ZoneAllocator.h"

namespace
{
constexpr size_t kHeaderSize = sizeof(BlockHeader);
constexpr size_t kOverhead = kHeaderSize + 4 + 15; // the allocator's header, trailer and rounding

struct LiveBlock
{
    uint8_t* data;
    size_t size;
    uint8_t pattern;
};

// Every byte equals the first, and the first is the pattern (memcmp: blocks reach tens of kilobytes).
bool HoldsPattern(const LiveBlock& block)
{
    return block.size == 0
           || (block.data[0] == block.pattern && memcmp(block.data, block.data + 1, block.size - 1) == 0);
}

enum Operation : uint8_t
{
    Allocate,
    AllocateHuge,
    Free,
    Overwrite,
    OperationCount,
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // Multiples of 16 from 64 bytes to 64 KiB, so that the whole heap can be asked for at the end.
    const size_t heapSize = 16 * input.ConsumeIntegralInRange<size_t>(4, 4096);
    ZoneAllocator zone(heapSize);
    FUZZ_CHECK(zone.Init() == 0);
    const uint8_t* const heapStart = static_cast<uint8_t*>(zone.Allocate(1, 1)) - kHeaderSize;
    zone.Free(const_cast<uint8_t*>(heapStart) + kHeaderSize);

    std::vector<LiveBlock> live;
    uint8_t nextPattern = 1;
    while (input.remaining_bytes() > 0)
    {
        switch (input.ConsumeIntegralInRange<uint8_t>(0, OperationCount - 1))
        {
        case Allocate:
        {
            const size_t request = input.ConsumeIntegralInRange<size_t>(0, heapSize);
            const int tag = input.ConsumeIntegralInRange<int>(0, 9);
            uint8_t* block = static_cast<uint8_t*>(zone.Allocate(request, tag));
            if (tag == 0)
                FUZZ_CHECK(block == nullptr);
            if (block == nullptr)
                break;
            FUZZ_CHECK(reinterpret_cast<uintptr_t>(block) % 16 == 0);
            FUZZ_CHECK(block - kHeaderSize >= heapStart && block + request <= heapStart + heapSize);
            memset(block, nextPattern, request);
            live.push_back({block, request, nextPattern});
            nextPattern = static_cast<uint8_t>(nextPattern % 255 + 1);
            break;
        }
        case AllocateHuge:
            FUZZ_CHECK(zone.Allocate(SIZE_MAX - input.ConsumeIntegral<uint8_t>(), 1) == nullptr);
            break;
        case Free:
        {
            if (live.empty())
                break;
            const size_t index = input.ConsumeIntegralInRange<size_t>(0, live.size() - 1);
            FUZZ_CHECK(HoldsPattern(live[index]));
            zone.Free(live[index].data);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
            break;
        }
        case Overwrite:
        {
            if (live.empty())
                break;
            LiveBlock& block = live[input.ConsumeIntegralInRange<size_t>(0, live.size() - 1)];
            FUZZ_CHECK(HoldsPattern(block));
            block.pattern = static_cast<uint8_t>(~block.pattern);
            memset(block.data, block.pattern, block.size);
            break;
        }
        }
        FUZZ_CHECK(zone.GetAllocCount() == live.size());
    }
    for (const LiveBlock& block : live)
    {
        FUZZ_CHECK(HoldsPattern(block));
        zone.Free(block.data);
    }
    FUZZ_CHECK(zone.GetAllocCount() == 0);
    // Free neighbours merge, so the heap is one free block again.
    void* whole = zone.Allocate(heapSize - kOverhead, 1);
    FUZZ_CHECK(whole != nullptr);
    zone.Free(whole);
    return 0;
}
