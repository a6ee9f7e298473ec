#pragma once
// BC1 to BC5 blocks: 4 x 4 texels in 8 or 16 bytes. Each block decodes on its own, so a decoder walks a level's
// blocks and a benchmark can time one.

#include <cstddef>

enum class BlockFormat
{
    Bc1, // colour: four colours, or three and transparent black
    Bc2, // explicit 4-bit alpha, then colour
    Bc3, // interpolated alpha, then colour
    Bc4, // one interpolated channel
    Bc5, // two interpolated channels
};

// Bytes one block takes.
size_t BlockBytes(BlockFormat format);

// The 16 texels of one block as RGBA, row by row. Channels a format lacks are as a GPU samples them: red alone
// for BC4, red and green for BC5, blue 0 and alpha 255.
void DecodeBlock(BlockFormat format, const unsigned char* block, unsigned char rgba[64]);

// Whether a BC1 block gives any texel its transparent entry: three colours and an index of 3.
bool Bc1UsesTransparency(const unsigned char* block);
