#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "Logger.h"
#include "TestSupport.h"
#include "ZoneAllocator.h"

namespace
{
constexpr uint32_t kMagic = 0xDA1EDEAD;
constexpr size_t kHeader = 32;

// One block of the ring: where it starts in the heap, how long it is and whose it is (0 = free).
struct Block
{
    size_t offset;
    uint64_t size;
    int32_t tag;
};

bool operator==(const Block& a, const Block& b)
{
    return a.offset == b.offset && a.size == b.size && a.tag == b.tag;
}

std::ostream& operator<<(std::ostream& out, const Block& b)
{
    return out << "{" << b.offset << ", " << b.size << ", " << b.tag << "}";
}

BlockHeader* HeaderOf(void* memory)
{
    return reinterpret_cast<BlockHeader*>(static_cast<uint8_t*>(memory) - kHeader);
}

uint32_t TrailerOf(const BlockHeader* block)
{
    uint32_t trailer;
    memcpy(&trailer, reinterpret_cast<const uint8_t*>(block) + block->size - sizeof(trailer), sizeof(trailer));
    return trailer;
}

std::string ZoneLine(const char* level, const std::string& message)
{
    return std::string(level) + "  [ZoneAllocator] " + message;
}

std::string Error(const std::string& message)
{
    return ZoneLine("[E]", message);
}

// A zone whose heap address is taken from its Info line, with the ring walked and checked on demand.
class ZoneTest : public ::testing::Test
{
protected:
    bool Make(size_t heapSize)
    {
        mHeapSize = heapSize;
        mZone = std::make_unique<ZoneAllocator>(heapSize);
        test::LogCapture capture;
        if (mZone->Init() != 0)
            return false;
        const std::string line = capture.Text();
        mHeap = reinterpret_cast<uint8_t*>(strtoull(line.c_str() + line.rfind(" at ") + 4, nullptr, 16));
        return mHeap != nullptr;
    }

    const BlockHeader* Sentinel() const
    {
        // The heap always begins with a block, and the block before the first is the sentinel.
        return reinterpret_cast<const BlockHeader*>(mHeap)->prev;
    }

    size_t Offset(const void* memory) const
    {
        return static_cast<size_t>(static_cast<const uint8_t*>(memory) - mHeap);
    }

    void* Allocate(size_t size, int tag = 5)
    {
        void* memory = mZone->Allocate(size, tag);
        EXPECT_NE(memory, nullptr) << "Allocate(" << size << ", " << tag << ")";
        return memory;
    }

    // The blocks in ring order; checks on the way that they tile the heap, that prev mirrors next, that no two
    // free blocks touch and that the count matches the allocated blocks.
    std::vector<Block> Layout() const
    {
        std::vector<Block> blocks;
        const BlockHeader* sentinel = Sentinel();
        size_t end = 0;
        size_t allocated = 0;
        bool previousFree = false;
        for (const BlockHeader* b = sentinel->next; b != sentinel; b = b->next)
        {
            const size_t offset = Offset(b);
            EXPECT_EQ(offset, end) << "gap or overlap before block " << blocks.size();
            EXPECT_EQ(b->next->prev, b);
            EXPECT_EQ(b->magic, kMagic);
            if (b->tag == 0)
                EXPECT_FALSE(previousFree) << "free neighbours at " << offset;
            else
            {
                EXPECT_EQ(TrailerOf(b), kMagic) << "trailer of block at " << offset;
                ++allocated;
            }
            previousFree = b->tag == 0;
            blocks.push_back({offset, b->size, b->tag});
            end = offset + b->size;
            if (end > mHeapSize)
            {
                ADD_FAILURE() << "ring runs past the heap";
                break;
            }
        }
        EXPECT_EQ(end, mHeapSize);
        EXPECT_EQ(sentinel->next->prev, sentinel);
        EXPECT_EQ(allocated, mZone->GetAllocCount());
        return blocks;
    }

    // Four 48-byte blocks and a fifth that takes the rest whole, which leaves the rover on the sentinel.
    bool FillWithFiveBlocks(std::vector<void*>& blocks)
    {
        if (!Make(4096))
            return false;
        for (int i = 0; i < 4; ++i)
            blocks.push_back(Allocate(0));
        blocks.push_back(Allocate(4096 - 4 * 48 - 36));
        return Layout().size() == 5;
    }

    std::unique_ptr<ZoneAllocator> mZone;
    uint8_t* mHeap = nullptr;
    size_t mHeapSize = 0;
};
}

TEST(ZoneAllocator, InitReportsBytesBelowOneMegabyteAndMegabytesFromIt)
{
    const struct
    {
        size_t heapSize;
        const char* report;
    } cases[] = {
        {4096, "Allocated a 4096 byte heap at "},
        {1048575, "Allocated a 1048575 byte heap at "},
        {1048576, "Allocated a 1 megabyte heap at "},
        {4 * 1048576 - 1, "Allocated a 3 megabyte heap at "},
        {536870912, "Allocated a 512 megabyte heap at "},
    };
    for (const auto& c : cases)
    {
        ZoneAllocator zone(c.heapSize);
        test::LogCapture capture;
        ASSERT_EQ(zone.Init(), 0);
        void* first = zone.Allocate(0, 5);
        const std::vector<std::string> lines = capture.Lines();
        // The first block starts the heap, so the first allocation lies one header into it.
        char address[32];
        snprintf(address, sizeof(address), "%p", static_cast<void*>(static_cast<uint8_t*>(first) - kHeader));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], ZoneLine("[I]", std::string(c.report) + address));
        zone.Free(first);
    }
}

TEST(ZoneAllocator, HeapThatCannotBeHadIsReportedInMegabytes)
{
    ZoneAllocator zone(SIZE_MAX);
    test::LogCapture capture;
    EXPECT_EQ(zone.Init(), -1);
    // Without a heap nothing can be served, and nothing breaks.
    EXPECT_EQ(zone.Allocate(0, 5), nullptr);
    EXPECT_EQ(zone.GetAllocCount(), 0u);
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{
                                   Error("Couldn't allocate a 17592186044415 megabyte heap"),
                                   Error("Zone allocation failed: couldn't allocate 48 bytes"),
                               }));
}

TEST(ZoneAllocatorDeathTest, HeapBelowOneMegabyteThatCannotBeHadIsReportedInBytes)
{
    // In a child whose address space is capped just above what it already uses, a 1048575-byte calloc fails. The
    // child is a fresh process, so no earlier test has left the runtime heap a free stretch to serve it from.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto initUnderCap = [] {
        ZoneAllocator zone(1048575);
        Logger::Instance();
        dup2(STDERR_FILENO, STDOUT_FILENO);
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (512 << 10);
        const rlimit limit{cap, cap};
        setrlimit(RLIMIT_AS, &limit);
        const int result = zone.Init();
        fflush(stdout);
        _exit(result == -1 ? 0 : 1);
    };
    EXPECT_EXIT(initUnderCap(), testing::ExitedWithCode(0),
                "\\[E\\]  \\[ZoneAllocator\\] Couldn't allocate a 1048575 byte heap\n");
}

TEST(ZoneAllocator, HeapTooSmallForAHeaderIsRefused)
{
    for (const size_t heapSize : {0, 16, 31})
    {
        ZoneAllocator zone(heapSize);
        test::LogCapture capture;
        EXPECT_EQ(zone.Init(), -1);
        EXPECT_EQ(zone.Allocate(0, 5), nullptr);
        EXPECT_EQ(capture.Lines(),
                  (std::vector<std::string>{
                      Error("Couldn't allocate a " + std::to_string(heapSize) +
                            " byte heap: a zone needs at least 32 bytes"),
                      Error("Zone allocation failed: couldn't allocate 48 bytes"),
                  }));
    }
}

TEST_F(ZoneTest, HeapOfOneHeaderWorksButServesNothing)
{
    ASSERT_TRUE(Make(32));
    test::LogCapture capture;
    EXPECT_EQ(mZone->Allocate(0, 5), nullptr);
    EXPECT_EQ(capture.Lines(),
              (std::vector<std::string>{Error("Zone allocation failed: couldn't allocate 48 bytes")}));
    EXPECT_EQ(Layout(), (std::vector<Block>{{0, 32, 0}}));
}

TEST_F(ZoneTest, FreshRingIsOneFreeBlockClosedByTheSentinel)
{
    ASSERT_TRUE(Make(4096));
    const BlockHeader* sentinel = Sentinel();
    EXPECT_EQ(sentinel->size, 0u);
    EXPECT_EQ(sentinel->tag, 1);
    EXPECT_EQ(sentinel->magic, 0u);
    EXPECT_EQ(sentinel->next, reinterpret_cast<BlockHeader*>(mHeap));
    EXPECT_EQ(sentinel->prev, reinterpret_cast<BlockHeader*>(mHeap));
    const uint8_t* object = reinterpret_cast<const uint8_t*>(mZone.get());
    const uint8_t* at = reinterpret_cast<const uint8_t*>(sentinel);
    EXPECT_TRUE(at >= object && at < object + sizeof(ZoneAllocator)) << "the sentinel lives in the allocator";
    EXPECT_EQ(Layout(), (std::vector<Block>{{0, 4096, 0}}));
    EXPECT_EQ(mZone->GetAllocCount(), 0u);
}

TEST_F(ZoneTest, BlockIsTheRequestPlusHeaderAndTrailerRoundedTo16)
{
    const struct
    {
        size_t request;
        int tag;
        uint64_t block;
    } cases[] = {
        {0, 5, 48}, {1, 5, 48}, {12, 5, 48}, {13, 5, 64}, {100, 5, 144}, {3072, 7, 3120}, {3084, 7, 3120},
        {3085, -2, 3136},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(Make(1 << 16));
        void* memory = Allocate(c.request, c.tag);
        ASSERT_NE(memory, nullptr);
        const BlockHeader* header = HeaderOf(memory);
        EXPECT_EQ(Offset(memory), kHeader) << c.request;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % 16, 0u);
        EXPECT_EQ(header->size, c.block) << c.request;
        EXPECT_EQ(header->tag, c.tag);
        EXPECT_EQ(header->magic, kMagic);
        EXPECT_EQ(TrailerOf(header), kMagic);
        EXPECT_EQ(Layout(), (std::vector<Block>{{0, c.block, c.tag}, {c.block, (1 << 16) - c.block, 0}}));
        EXPECT_EQ(mZone->GetAllocCount(), 1u);
    }
}

TEST_F(ZoneTest, FirstAllocationOnTheEngineHeapLeavesTheRestFreeWithTheRoverOnIt)
{
    ASSERT_TRUE(Make(536870912));
    void* first = Allocate(0, 5);
    EXPECT_EQ(static_cast<uint8_t*>(first), mHeap + kHeader);
    EXPECT_EQ(Layout(), (std::vector<Block>{{0, 48, 5}, {48, 536870912 - 48, 0}}));
    void* second = Allocate(3072, 7);
    EXPECT_EQ(Offset(second), 48 + kHeader);
    mZone->Free(second);
    mZone->Free(first);
    EXPECT_EQ(mZone->GetAllocCount(), 0u);
}

TEST_F(ZoneTest, SplitOnlyWhenMoreThan64BytesRemain)
{
    const struct
    {
        size_t heapSize;
        std::vector<Block> layout;
    } cases[] = {
        {96, {{0, 96, 5}}},             // 48 to spare: handed out whole
        {112, {{0, 112, 5}}},           // exactly 64 to spare: handed out whole
        {128, {{0, 48, 5}, {48, 80, 0}}}, // 80 to spare: split
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(Make(c.heapSize));
        void* memory = Allocate(0, 5);
        // A block handed out whole carries its trailer at its own end, not behind the requested bytes.
        EXPECT_EQ(Layout(), c.layout) << c.heapSize;
        mZone->Free(memory);
        EXPECT_EQ(Layout(), (std::vector<Block>{{0, c.heapSize, 0}}));
    }
}

TEST_F(ZoneTest, TagZeroIsRefusedEvenWithMemoryFreeAndChangesNothing)
{
    ASSERT_TRUE(Make(4096));
    Allocate(0);
    const std::vector<Block> before = Layout();
    test::LogCapture capture;
    EXPECT_EQ(mZone->Allocate(16, 0), nullptr);
    EXPECT_EQ(capture.Lines(),
              (std::vector<std::string>{Error("Zone allocation failed: tag value of 0 was used")}));
    EXPECT_EQ(Layout(), before);
    EXPECT_EQ(mZone->GetAllocCount(), 1u);
    // The rover did not move either: the next block follows the kept one.
    EXPECT_EQ(Offset(Allocate(0)), 48 + kHeader);
}

TEST_F(ZoneTest, RequestLargerThanAnyFreeBlockReportsTheRoundedSizeAndChangesNothing)
{
    ASSERT_TRUE(Make(128));
    Allocate(0);
    const std::vector<Block> before = Layout();
    test::LogCapture capture;
    EXPECT_EQ(mZone->Allocate(100, 5), nullptr);
    EXPECT_EQ(mZone->Allocate(1 << 20, 5), nullptr);
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{
                                   Error("Zone allocation failed: couldn't allocate 144 bytes"),
                                   Error("Zone allocation failed: couldn't allocate 1048624 bytes"),
                               }));
    EXPECT_EQ(Layout(), before);
    EXPECT_EQ(Offset(Allocate(0)), 48 + kHeader);
}

TEST_F(ZoneTest, RequestThatOverflowsWhenRoundedIsRefusedLikeAnyOther)
{
    ASSERT_TRUE(Make(4096));
    const struct
    {
        size_t request;
        const char* reported;
    } cases[] = {
        {SIZE_MAX, "18446744073709551615"},      // the request itself: no block size exists for it
        {SIZE_MAX - 50, "18446744073709551565"}, // the first request whose rounding overflows
        {SIZE_MAX - 51, "18446744073709551600"}, // the last that rounds: its block size
    };
    for (const auto& c : cases)
    {
        test::LogCapture capture;
        EXPECT_EQ(mZone->Allocate(c.request, 5), nullptr);
        EXPECT_EQ(capture.Lines(), (std::vector<std::string>{Error(
                                       std::string("Zone allocation failed: couldn't allocate ") + c.reported +
                                       " bytes")}));
    }
    EXPECT_EQ(Layout(), (std::vector<Block>{{0, 4096, 0}}));
    EXPECT_EQ(Offset(Allocate(0)), kHeader);
}

TEST_F(ZoneTest, RefusedFreesReportAndChangeNothing)
{
    ASSERT_TRUE(Make(4096));
    void* a = Allocate(0);
    void* b = Allocate(0);
    void* c = Allocate(0);
    mZone->Free(a);
    mZone->Free(b); // merged into a's block: its header stays behind, marked free
    const std::vector<Block> before = Layout();

    test::LogCapture capture;
    mZone->Free(nullptr);
    mZone->Free(a);
    mZone->Free(b);
    HeaderOf(c)->magic = 0x12345678;
    mZone->Free(c);
    EXPECT_EQ(HeaderOf(c)->tag, 5);
    // The tag is checked before the magic.
    HeaderOf(a)->magic = 0x12345678;
    mZone->Free(a);
    const std::vector<std::string> lines = capture.Lines();
    HeaderOf(a)->magic = kMagic;
    HeaderOf(c)->magic = kMagic;

    EXPECT_EQ(lines, (std::vector<std::string>{
                         Error("Attempted to free a null pointer"),
                         Error("Attempted to free an already-freed block"),
                         Error("Attempted to free an already-freed block"),
                         Error("Attempted to free a block with a bad magic number (heap corruption?)"),
                         Error("Attempted to free an already-freed block"),
                     }));
    EXPECT_EQ(Layout(), before);
    EXPECT_EQ(mZone->GetAllocCount(), 1u);
    mZone->Free(c);
    EXPECT_EQ(Layout(), (std::vector<Block>{{0, 4096, 0}}));
}

TEST_F(ZoneTest, FreeMergesWithFreeNeighboursOnEitherSide)
{
    // Four 48-byte blocks at 0, 48, 96 and 144, then the free rest of 3904 bytes.
    const struct
    {
        std::vector<int> frees;
        std::vector<Block> layout;
    } cases[] = {
        {{1}, {{0, 48, 5}, {48, 48, 0}, {96, 48, 5}, {144, 48, 5}, {192, 3904, 0}}},
        {{0, 1}, {{0, 96, 0}, {96, 48, 5}, {144, 48, 5}, {192, 3904, 0}}},
        {{2, 1}, {{0, 48, 5}, {48, 96, 0}, {144, 48, 5}, {192, 3904, 0}}},
        {{0, 2, 1}, {{0, 144, 0}, {144, 48, 5}, {192, 3904, 0}}},
        {{3}, {{0, 48, 5}, {48, 48, 5}, {96, 48, 5}, {144, 3952, 0}}},
        {{0, 1, 2, 3}, {{0, 4096, 0}}},
        {{3, 1, 2, 0}, {{0, 4096, 0}}},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(Make(4096));
        void* blocks[4];
        for (void*& block : blocks)
            block = Allocate(0);
        for (const int index : c.frees)
            mZone->Free(blocks[index]);
        EXPECT_EQ(Layout(), c.layout);
        EXPECT_EQ(mZone->GetAllocCount(), 4 - c.frees.size());
    }
}

TEST_F(ZoneTest, SearchContinuesFromTheBlockAfterTheLastAllocation)
{
    ASSERT_TRUE(Make(4096));
    void* a = Allocate(0);
    Allocate(0);
    mZone->Free(a);
    // The hole at the start is passed over: the search begins behind the second block.
    EXPECT_EQ(Offset(Allocate(0)), 96 + kHeader);
}

TEST_F(ZoneTest, SearchWrapsPastTheSentinelToEarlierBlocks)
{
    std::vector<void*> blocks;
    ASSERT_TRUE(FillWithFiveBlocks(blocks));
    mZone->Free(blocks[1]);
    EXPECT_EQ(Offset(Allocate(0)), 48 + kHeader); // from the sentinel
    mZone->Free(blocks[0]);
    // The rover stands on the third block; only the first is free.
    EXPECT_EQ(Offset(Allocate(0)), kHeader);
    EXPECT_EQ(Layout(), (std::vector<Block>{{0, 48, 5}, {48, 48, 5}, {96, 48, 5}, {144, 48, 5}, {192, 3904, 5}}));
}

TEST_F(ZoneTest, RoverFollowsAMergeIntoTheBlockBefore)
{
    std::vector<void*> blocks;
    ASSERT_TRUE(FillWithFiveBlocks(blocks));
    mZone->Free(blocks[1]);
    void* again = Allocate(0); // the rover moves onto the third block
    ASSERT_EQ(again, blocks[1]);
    mZone->Free(again);
    mZone->Free(blocks[2]); // merges into the second; the rover must not stay on the swallowed header
    EXPECT_EQ(Offset(Allocate(0)), 48 + kHeader);
    EXPECT_EQ(Layout(), (std::vector<Block>{{0, 48, 5}, {48, 96, 5}, {144, 48, 5}, {192, 3904, 5}}));
}

TEST_F(ZoneTest, RoverFollowsAMergeOfTheBlockAfter)
{
    ASSERT_TRUE(Make(4096));
    Allocate(0);
    void* b = Allocate(0); // the rover is on the free rest behind b
    mZone->Free(b);         // the rest merges into b; the rover moves with it
    EXPECT_EQ(Offset(Allocate(0)), 48 + kHeader);
    EXPECT_EQ(Layout(), (std::vector<Block>{{0, 48, 5}, {48, 48, 5}, {96, 4000, 0}}));
}

TEST_F(ZoneTest, ChurnKeepsTheRingSoundAndEndsWithNothingLive)
{
    // A fixed seed: the same mixed run of allocations and frees every time.
    ASSERT_TRUE(Make(1 << 16));
    std::mt19937 random(20261221);
    struct Live
    {
        uint8_t* memory;
        size_t size;
        uint8_t fill;
    };
    std::vector<Live> live;
    test::LogCapture quiet; // a full zone logs its refusals
    for (int step = 0; step < 3000; ++step)
    {
        if (live.empty() || random() % 3 != 0)
        {
            const size_t size = random() % 700;
            auto* memory = static_cast<uint8_t*>(mZone->Allocate(size, step % 2 == 0 ? 5 : 7));
            if (memory == nullptr)
                continue;
            const uint8_t fill = static_cast<uint8_t>(step);
            memset(memory, fill, size);
            live.push_back({memory, size, fill});
        }
        else
        {
            const size_t index = random() % live.size();
            const Live gone = live[index];
            // Nothing else wrote into the block while it was live.
            for (size_t i = 0; i < gone.size; ++i)
                ASSERT_EQ(gone.memory[i], gone.fill) << "step " << step;
            mZone->Free(gone.memory);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
        }
        ASSERT_EQ(mZone->GetAllocCount(), live.size());
        Layout();
        if (HasFailure())
            return;
    }
    for (const Live& block : live)
        mZone->Free(block.memory);
    EXPECT_EQ(mZone->GetAllocCount(), 0u);
    EXPECT_EQ(Layout(), (std::vector<Block>{{0, 1 << 16, 0}}));
}
