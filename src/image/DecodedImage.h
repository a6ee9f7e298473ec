#pragma once
// The decoders' output, below every decoder and the dispatcher alike.

#include <vector>

// An image decoded to 8-bit channels: rows tightly packed, the top row of the picture first.
struct DecodedImage
{
    int width = 0;
    int height = 0;
    int channels = 0; // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    std::vector<unsigned char> pixels;
};
