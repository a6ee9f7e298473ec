#include "PvrtcDecoder.h"

#include <algorithm>
#include <array>
#include <vector>

#include "ImageBytes.h"

namespace
{
constexpr int kBlockHeight = 4;

// Modulation weights in eighths of the way from colour A to colour B.
constexpr int kWholeBits = 3, kWhole = 1 << kWholeBits;
const unsigned char kWeights[4] = {0, 3, 5, 8};
// Punch-through blocks: halfway twice, the second transparent.
constexpr unsigned char kTransparent = 0x80;
const unsigned char kPunchThroughWeights[4] = {0, 4, 4 | kTransparent, 8};
// A 2 bpp pixel whose weight is the mean of its neighbours', and which of them: both pairs, the horizontal or the
// vertical one.
constexpr unsigned char kAveraged = 0x40;
enum Neighbours : unsigned char
{
    kAround = 0,
    kHorizontal = 1,
    kVertical = 2
};

struct Grid
{
    int blocksX, blocksY;
    int blockWidth;    // 4 or 8
    int width, height; // of the whole grid, at least the picture's
};

Grid GridFor(long long width, long long height, int bitsPerPixel)
{
    const int blockWidth = bitsPerPixel == 2 ? 8 : 4;
    const int blocksX = static_cast<int>(std::max(width / blockWidth, 2LL));
    const int blocksY = static_cast<int>(std::max(height / kBlockHeight, 2LL));
    return {blocksX, blocksY, blockWidth, blocksX * blockWidth, blocksY * kBlockHeight};
}

// The block's place in the data: x and y bits interleaved, y's below, over the shorter side; the longer side's
// remaining bits above them.
size_t MortonIndex(unsigned x, unsigned y, const Grid& grid)
{
    const unsigned shorter = static_cast<unsigned>(std::min(grid.blocksX, grid.blocksY));
    size_t index = 0;
    int bit = 0;
    for (unsigned mask = 1; mask < shorter; mask <<= 1, bit += 2)
        index |= static_cast<size_t>((y & mask) != 0) << bit | static_cast<size_t>((x & mask) != 0) << (bit + 1);
    return index | static_cast<size_t>((grid.blocksX > grid.blocksY ? x : y) / shorter) << bit;
}

// A colour field widened by replication to the 5 bits the format blends colour in; alpha blends in 4.
int ToFiveBits(unsigned field, int bits)
{
    return static_cast<int>(WidenToByte(field, bits) >> 3);
}

// A colour of 16 bits, bit 15 set for opaque 5:5:5 RGB, clear for 3:4:4:4 ARGB, at blend precision. Colour A is
// colour B's layout with blue's lowest bit missing, as bit 0 is the block's mode. The 3-bit alpha gains a zero bit,
// so translucent is never opaque.
void Unpack(unsigned bits, bool colourA, int* rgba)
{
    const int lost = colourA ? 1 : 0;
    if ((bits & 0x8000) != 0)
    {
        rgba[0] = static_cast<int>(bits >> 10 & 31);
        rgba[1] = static_cast<int>(bits >> 5 & 31);
        rgba[2] = ToFiveBits((bits & 31) >> lost, 5 - lost);
        rgba[3] = 15;
        return;
    }
    rgba[0] = ToFiveBits(bits >> 8 & 15, 4);
    rgba[1] = ToFiveBits(bits >> 4 & 15, 4);
    rgba[2] = ToFiveBits((bits & 15) >> lost, 4 - lost);
    rgba[3] = static_cast<int>(bits >> 12 & 7) << 1;
}

using BlockColours = std::array<int, 8>; // colour A's RGBA, then colour B's

// One block's weights into the grid's weight plane at its place.
void Weights4(unsigned modulation, bool punchThrough, unsigned char* plane, int stride)
{
    const unsigned char* weights = punchThrough ? kPunchThroughWeights : kWeights;
    for (int y = 0; y < kBlockHeight; ++y)
        for (int x = 0; x < 4; ++x)
            plane[y * stride + x] = weights[modulation >> (2 * (y * 4 + x)) & 3];
}

// 2 bpp: one bit a pixel, all or nothing; or, interpolated, 2-bit codes for the pixels of a checkerboard, x + y
// even, and the others averaged. The lowest bit of the first code is a flag: clear, the averages take all four
// neighbours; set, a pair, and the lowest bit of the eleventh code, at (4, 2), is a flag too: set for the vertical
// pair, clear for the horizontal. A code whose lowest bit is a flag has its top bit in both.
void Weights2(unsigned modulation, bool interpolated, unsigned char* plane, int stride)
{
    const bool pair = (modulation & 1) != 0;
    const unsigned char neighbours = !pair ? kAround : (modulation >> 20 & 1) != 0 ? kVertical : kHorizontal;
    const unsigned flags = pair ? 1u | 1u << 20 : 1u;
    const unsigned codes = (modulation & ~flags) | (modulation >> 1 & flags);
    for (int y = 0; y < kBlockHeight; ++y)
        for (int x = 0; x < 8; ++x)
        {
            unsigned char& weight = plane[y * stride + x];
            if (!interpolated)
                weight = (modulation >> (y * 8 + x) & 1) != 0 ? kWhole : 0;
            else if ((x + y) % 2 == 0)
                weight = kWeights[codes >> (2 * (y * 4 + x / 2)) & 3];
            else
                weight = kAveraged | neighbours;
        }
}

// The averaged pixels' weights from their neighbours, which are never averaged ones, wrapping at the edges of the
// grid, whose sides are powers of two; halves round up.
void Average(const Grid& grid, std::vector<unsigned char>& plane)
{
    const size_t w = static_cast<size_t>(grid.width), h = static_cast<size_t>(grid.height);
    for (size_t y = 0; y < h; ++y)
    {
        unsigned char* row = plane.data() + y * w;
        const unsigned char* above = plane.data() + ((y - 1) & (h - 1)) * w;
        const unsigned char* below = plane.data() + ((y + 1) & (h - 1)) * w;
        for (size_t x = 0; x < w; ++x)
        {
            if ((row[x] & kAveraged) == 0)
                continue;
            const int left = row[(x - 1) & (w - 1)], right = row[(x + 1) & (w - 1)], up = above[x], down = below[x];
            const int neighbours = row[x] & ~kAveraged;
            row[x] = static_cast<unsigned char>(neighbours == kHorizontal ? (left + right + 1) / 2
                                                : neighbours == kVertical ? (up + down + 1) / 2
                                                                          : (left + right + up + down + 2) / 4);
        }
    }
}

// Every block's two colours in rows of blocks, and every pixel's weight.
void ReadBlocks(const ImageBytes& blocks, const Grid& grid, std::vector<BlockColours>& colours,
                std::vector<unsigned char>& plane)
{
    for (int by = 0; by < grid.blocksY; ++by)
        for (int bx = 0; bx < grid.blocksX; ++bx)
        {
            const size_t block = 8 * MortonIndex(bx, by, grid);
            const unsigned modulation = blocks.U32(block), colour = blocks.U32(block + 4);
            BlockColours& out = colours[static_cast<size_t>(by) * grid.blocksX + bx];
            Unpack(colour & 0xFFFF, true, out.data());
            Unpack(colour >> 16, false, out.data() + 4);
            unsigned char* at = plane.data() + static_cast<size_t>(by) * kBlockHeight * grid.width +
                                static_cast<size_t>(bx) * grid.blockWidth;
            if (grid.blockWidth == 4)
                Weights4(modulation, (colour & 1) != 0, at, grid.width);
            else
                Weights2(modulation, (colour & 1) != 0, at, grid.width);
        }
    if (grid.blockWidth == 8)
        Average(grid, plane);
}

// Replication widens a value v of 5 bits to 8 as 8v + v / 4, one of 4 bits as 16v + 4v / 4: both parts shift
// alike in every channel. A blended value has a fraction, and each part is rounded down.
constexpr int kWideHigh[4] = {8, 8, 8, 16}, kWideLow[4] = {1, 1, 1, 4};

// A colour's two parts along a stretch of pixels, stepping from one pixel to the next.
class Widening
{
public:
    // The colour at offset `at` into a stretch of kBlockWidth from `left` to `right`.
    template <int kBlockWidth>
    void Start(const int* left, const int* right, int at)
    {
        for (int c = 0; c < 4; ++c)
        {
            const int step = right[c] - left[c], first = left[c] * kBlockWidth + step * at;
            mHigh[c] = first * kWideHigh[c];
            mLow[c] = first * kWideLow[c];
            mStepHigh[c] = step * kWideHigh[c];
            mStepLow[c] = step * kWideLow[c];
        }
    }

    // The colour at 8 bits from 2^kFraction-ths of its own; then a step on.
    template <int kFraction>
    void Next(int* wide)
    {
        for (int c = 0; c < 4; ++c)
        {
            wide[c] = (mHigh[c] >> kFraction) + (mLow[c] >> (kFraction + 2));
            mHigh[c] += mStepHigh[c];
            mLow[c] += mStepLow[c];
        }
    }

private:
    int mHigh[4], mLow[4], mStepHigh[4], mStepLow[4];
};

// One row of pixels from its blend of the block rows above and below it. Between the centres of blocks j - 1 and
// j the colours blend linearly; the first and last stretches reach round the grid's edge. Colours A and B come to 8
// bits before the modulation blends them, which rounds down.
template <int kChannels, int kBlockWidth>
void BlendRow(const BlockColours* row, int blocksX, const unsigned char* weights, int width, unsigned char* out)
{
    // The bilinear weights' sum, four rows' times the block's width, is 2^kFraction.
    constexpr int kFraction = kBlockWidth == 4 ? 4 : 5;
    for (int j = 0; j <= blocksX; ++j)
    {
        const int start = j * kBlockWidth - kBlockWidth / 2;
        const BlockColours& left = row[(j + blocksX - 1) % blocksX];
        const BlockColours& right = row[j % blocksX];
        // Alpha is computed even when it is not kept, so that the four channels go together.
        const int from = std::max(start, 0), to = std::min(start + kBlockWidth, width);
        Widening a, b;
        a.Start<kBlockWidth>(left.data(), right.data(), from - start);
        b.Start<kBlockWidth>(left.data() + 4, right.data() + 4, from - start);
        for (int x = from; x < to; ++x)
        {
            const int towardsB = weights[x] & ~kTransparent;
            int wideA[4], wideB[4], blend[4];
            a.Next<kFraction>(wideA);
            b.Next<kFraction>(wideB);
            for (int c = 0; c < 4; ++c)
                blend[c] = (wideA[c] * kWhole + (wideB[c] - wideA[c]) * towardsB) >> kWholeBits;
            if ((weights[x] & kTransparent) != 0)
                blend[3] = 0;
            unsigned char* pixel = out + x * kChannels;
            for (int c = 0; c < kChannels; ++c)
                pixel[c] = static_cast<unsigned char>(blend[c]);
        }
    }
}

using RowBlender = void (*)(const BlockColours*, int, const unsigned char*, int, unsigned char*);

RowBlender BlenderFor(int channels, int blockWidth)
{
    if (blockWidth == 4)
        return channels == 4 ? BlendRow<4, 4> : BlendRow<3, 4>;
    return channels == 4 ? BlendRow<4, 8> : BlendRow<3, 8>;
}

} // namespace

uint64_t PvrtcDataSize(long long width, long long height, int bitsPerPixel)
{
    const Grid grid = GridFor(width, height, bitsPerPixel);
    return static_cast<uint64_t>(grid.blocksX) * static_cast<uint64_t>(grid.blocksY) * 8;
}

bool PvrtcSidesHeld(long long width, long long height)
{
    return width > 0 && height > 0 && (width & (width - 1)) == 0 && (height & (height - 1)) == 0;
}

void DecodePvrtc(const unsigned char* data, int bitsPerPixel, DecodedImage& image)
{
    const Grid grid = GridFor(image.width, image.height, bitsPerPixel);
    std::vector<BlockColours> colours(static_cast<size_t>(grid.blocksX) * grid.blocksY);
    std::vector<unsigned char> plane(static_cast<size_t>(grid.width) * grid.height);
    ReadBlocks({data, PvrtcDataSize(image.width, image.height, bitsPerPixel)}, grid, colours, plane);
    const RowBlender blend = BlenderFor(image.channels, grid.blockWidth);
    std::vector<BlockColours> row(grid.blocksX); // the block rows' colours blended for one pixel row
    const size_t rowBytes = static_cast<size_t>(image.width) * image.channels;
    for (int y = 0; y < image.height; ++y)
    {
        // Between the centres of block rows first and first + 1, wrapping.
        const int shifted = y + grid.height - kBlockHeight / 2;
        const int first = shifted / kBlockHeight % grid.blocksY, past = shifted % kBlockHeight;
        const BlockColours* upper = colours.data() + static_cast<size_t>(first) * grid.blocksX;
        const BlockColours* lower = colours.data() + static_cast<size_t>((first + 1) % grid.blocksY) * grid.blocksX;
        for (int bx = 0; bx < grid.blocksX; ++bx)
            for (int c = 0; c < 8; ++c)
                row[bx][c] = upper[bx][c] * (kBlockHeight - past) + lower[bx][c] * past;
        blend(row.data(), grid.blocksX, plane.data() + static_cast<size_t>(y) * grid.width, image.width,
              image.pixels.data() + y * rowBytes);
    }
}
