#pragma once
#include <cstddef>
#include <string>
#include <vector>

// An image decoded to 8-bit channels: rows tightly packed, the top row of the picture first.
struct DecodedImage
{
    int width = 0;
    int height = 0;
    int channels = 0; // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    std::vector<unsigned char> pixels;
};

// Decodes PNG, JPEG, BMP, PNM or TGA, recognised from the content (TGA, which has no signature, last), and
// refuses GIF and Radiance HDR by name. The image keeps its own channel count. A side of more than maxSide
// pixels, or of none, is refused from the header, before the pixels are allocated. 0 on success; -1 with the
// reason.
int DecodeImage(const unsigned char* data, size_t size, int maxSide, DecodedImage& image, std::string& reason);
