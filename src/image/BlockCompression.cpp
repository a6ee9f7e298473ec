#include "BlockCompression.h"

#include <cstdint>
#include <cstring>

#include "ImageBytes.h"

namespace
{
// 5:6:5 colour to 8 bits a channel.
void Expand565(unsigned colour, unsigned char* rgba)
{
    rgba[0] = static_cast<unsigned char>(WidenToByte(colour >> 11 & 31, 5));
    rgba[1] = static_cast<unsigned char>(WidenToByte(colour >> 5 & 63, 6));
    rgba[2] = static_cast<unsigned char>(WidenToByte(colour & 31, 5));
    rgba[3] = 255;
}

// A BC1 block whose first end point is not the larger holds three colours and transparent black.
bool HoldsThreeColours(const unsigned char* block)
{
    return (block[0] | block[1] << 8) <= (block[2] | block[3] << 8);
}

uint32_t ColourIndices(const unsigned char* block)
{
    return block[4] | block[5] << 8 | block[6] << 16 | static_cast<uint32_t>(block[7]) << 24;
}

// The colour half of BC1, BC2 and BC3: two end points, two entries between them, 2 bits a texel. BC1 blocks whose
// first end point is not the larger hold one entry between them and transparent black; BC2 and BC3 blocks always
// hold four colours. Entries between end points truncate, as NVIDIA's and ImageMagick's decoders make them.
void DecodeColourBlock(const unsigned char* block, bool fourColoursOnly, unsigned char* rgba)
{
    const unsigned c0 = block[0] | block[1] << 8;
    const unsigned c1 = block[2] | block[3] << 8;
    unsigned char palette[4][4];
    Expand565(c0, palette[0]);
    Expand565(c1, palette[1]);
    if (fourColoursOnly || !HoldsThreeColours(block))
    {
        for (int c = 0; c < 3; ++c)
        {
            palette[2][c] = static_cast<unsigned char>((2 * palette[0][c] + palette[1][c]) / 3);
            palette[3][c] = static_cast<unsigned char>((palette[0][c] + 2 * palette[1][c]) / 3);
        }
        palette[2][3] = 255;
        palette[3][3] = 255;
    }
    else
    {
        for (int c = 0; c < 3; ++c)
            palette[2][c] = static_cast<unsigned char>((palette[0][c] + palette[1][c]) / 2);
        palette[2][3] = 255;
        std::memset(palette[3], 0, 4);
    }
    uint32_t indices = ColourIndices(block);
    for (int i = 0; i < 16; ++i, indices >>= 2)
        std::memcpy(rgba + 4 * i, palette[indices & 3], 4);
}

// The alpha half of BC3, and each channel of BC4 and BC5: two end points and six entries between them, or four
// between them and 0 and 255, 3 bits a texel; entries truncate like the colours'. Writes one channel of the RGBA
// texels.
void DecodeAlphaBlock(const unsigned char* block, unsigned char* channel)
{
    const unsigned a0 = block[0];
    const unsigned a1 = block[1];
    unsigned char palette[8] = {block[0], block[1]};
    if (a0 > a1)
    {
        for (unsigned i = 1; i < 7; ++i)
            palette[i + 1] = static_cast<unsigned char>(((7 - i) * a0 + i * a1) / 7);
    }
    else
    {
        for (unsigned i = 1; i < 5; ++i)
            palette[i + 1] = static_cast<unsigned char>(((5 - i) * a0 + i * a1) / 5);
        palette[6] = 0;
        palette[7] = 255;
    }
    uint64_t indices = 0;
    for (int i = 7; i >= 2; --i)
        indices = indices << 8 | block[i];
    for (int i = 0; i < 16; ++i, indices >>= 3)
        channel[4 * i] = palette[indices & 7];
}

// BC2's alpha: 4 bits a texel, the low half of each byte first.
void DecodeExplicitAlpha(const unsigned char* block, unsigned char* rgba)
{
    for (int i = 0; i < 16; ++i)
        rgba[4 * i + 3] = static_cast<unsigned char>(WidenToByte(block[i / 2] >> (i % 2 * 4) & 15, 4));
}

// BC4 and BC5 leave the channels they lack as a sampler reads them.
void FillMissing(int firstMissing, unsigned char* rgba)
{
    for (int i = 0; i < 16; ++i)
    {
        for (int c = firstMissing; c < 3; ++c)
            rgba[4 * i + c] = 0;
        rgba[4 * i + 3] = 255;
    }
}
}

size_t BlockBytes(BlockFormat format)
{
    return format == BlockFormat::Bc1 || format == BlockFormat::Bc4 ? 8 : 16;
}

void DecodeBlock(BlockFormat format, const unsigned char* block, unsigned char rgba[64])
{
    switch (format)
    {
    case BlockFormat::Bc1:
        DecodeColourBlock(block, false, rgba);
        break;
    case BlockFormat::Bc2:
        DecodeColourBlock(block + 8, true, rgba);
        DecodeExplicitAlpha(block, rgba);
        break;
    case BlockFormat::Bc3:
        DecodeColourBlock(block + 8, true, rgba);
        DecodeAlphaBlock(block, rgba + 3);
        break;
    case BlockFormat::Bc4:
        DecodeAlphaBlock(block, rgba);
        FillMissing(1, rgba);
        break;
    case BlockFormat::Bc5:
        DecodeAlphaBlock(block, rgba);
        DecodeAlphaBlock(block + 8, rgba + 1);
        FillMissing(2, rgba);
        break;
    }
}

bool Bc1UsesTransparency(const unsigned char* block)
{
    // An index of 3 has both of its bits set.
    const uint32_t indices = ColourIndices(block);
    return HoldsThreeColours(block) && (indices & indices >> 1 & 0x55555555u) != 0;
}
