#include "Etc1Block.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "ImageBytes.h"

namespace
{
constexpr size_t kBlockBytes = 8;

// The offsets added to a half's base colour, two magnitudes per row; pixel index 0 adds the smaller, 1 the larger, 2
// and 3 subtract them.
const int kModifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};

// The four colours one half's pixels choose from, in pixel index order.
void HalfPalette(const int base[3], unsigned table, unsigned char palette[4][3])
{
    const int small = kModifiers[table][0], large = kModifiers[table][1];
    const int offsets[4] = {small, large, -small, -large};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            palette[i][c] = static_cast<unsigned char>(std::clamp(base[c] + offsets[i], 0, 255));
}

// The halves' base colours: two of 4 bits a channel, or one of 5 bits and a signed 3-bit step to the other. A step past
// the 5-bit range is no ETC1 block (later formats give it other meanings); it wraps.
void BaseColours(const unsigned char* block, int first[3], int second[3])
{
    const bool differential = (block[3] & 2) != 0;
    for (int c = 0; c < 3; ++c)
    {
        const unsigned byte = block[c];
        if (differential)
        {
            const unsigned base = byte >> 3;
            const int step = static_cast<int>(byte & 7) - ((byte & 4) != 0 ? 8 : 0);
            first[c] = static_cast<int>(WidenToByte(base, 5));
            second[c] = static_cast<int>(WidenToByte((base + step) & 31, 5));
        }
        else
        {
            first[c] = static_cast<int>(WidenToByte(byte >> 4, 4));
            second[c] = static_cast<int>(WidenToByte(byte & 15, 4));
        }
    }
}

} // namespace

uint64_t Etc1DataSize(long long width, long long height)
{
    return BlockDataSize(width, height, kBlockBytes);
}

void DecodeEtc1Block(const unsigned char* block, unsigned char* rgb)
{
    int first[3], second[3];
    BaseColours(block, first, second);
    unsigned char palettes[2][4][3];
    HalfPalette(first, block[3] >> 5, palettes[0]);
    HalfPalette(second, block[3] >> 2 & 7, palettes[1]);
    const bool flipped = (block[3] & 1) != 0; // halves one above the other, else side by side
    // Pixel indices column by column: bit x * 4 + y of the upper half word is the index's high bit, of the lower half
    // word its low bit.
    const unsigned high = block[4] << 8 | block[5], low = block[6] << 8 | block[7];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const int bit = x * 4 + y;
            const unsigned index = (high >> bit & 1) << 1 | (low >> bit & 1);
            const int half = (flipped ? y : x) >> 1;
            std::memcpy(rgb + (y * 4 + x) * 3, palettes[half][index], 3);
        }
}

void DecodeEtc1Image(const unsigned char* blocks, DecodedImage& image)
{
    DecodeBlockRows(blocks, kBlockBytes, 3, DecodeEtc1Block, image);
}
