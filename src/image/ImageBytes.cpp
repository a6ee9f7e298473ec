#include "ImageBytes.h"

#include <algorithm>
#include <cstring>
#include <vector>

int CheckImageSize(long long width, long long height, int maxSide, std::string& reason)
{
    if (width <= 0 || height <= 0)
        return Refuse("image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels holds none",
                      reason);
    if (width > maxSide || height > maxSide)
        return Refuse("image larger than the largest texture OpenGL supports", reason);
    return 0;
}

namespace
{
// stored = straight x alpha / 255, so straight = stored x 255 / alpha, rounded and clamped.
unsigned char Unmultiplied(unsigned stored, unsigned alpha)
{
    return static_cast<unsigned char>(std::min(255u, (stored * 255u + alpha / 2) / alpha));
}

template <typename Straighten>
void StraightenColour(DecodedImage& image, Straighten straighten)
{
    const int colours = image.channels - 1;
    for (size_t at = 0; at < image.pixels.size(); at += image.channels)
    {
        const unsigned alpha = image.pixels[at + colours];
        for (int c = 0; c < colours && alpha != 0; ++c)
            image.pixels[at + c] = straighten(image.pixels[at + c], alpha);
    }
}
}

void DivideOutAlpha(DecodedImage& image)
{
    StraightenColour(image, Unmultiplied);
}

// Over white, stored = straight x alpha / 255 + 255 - alpha: the distance from white is premultiplied.
void UnmatteFromWhite(DecodedImage& image)
{
    StraightenColour(image, [](unsigned stored, unsigned alpha) {
        return static_cast<unsigned char>(255 - Unmultiplied(255u - stored, alpha));
    });
}

void InksToRgb(DecodedImage& image, bool remaining)
{
    const int alpha = image.channels - 4;
    const unsigned flip = remaining ? 0 : 255;
    const unsigned char* in = image.pixels.data();
    unsigned char* out = image.pixels.data();
    // Each pixel shrinks in place: what is written never passes what is still to be read.
    for (const unsigned char* end = in + image.pixels.size(); in != end; in += image.channels)
    {
        const unsigned black = in[3] ^ flip;
        for (int c = 0; c < 3; ++c)
            *out++ = static_cast<unsigned char>((in[c] ^ flip) * black / 255);
        if (alpha == 1)
            *out++ = in[4];
    }
    image.channels = 3 + alpha;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height * image.channels);
}

void MirrorImage(bool columns, bool rows, DecodedImage& image)
{
    const size_t rowBytes = static_cast<size_t>(image.width) * image.channels;
    unsigned char* const pixels = image.pixels.data();
    // Whole rows swapped through a copy: swap_ranges goes a byte at a time.
    std::vector<unsigned char> copy(rows ? rowBytes : 0);
    for (int top = 0, bottom = image.height - 1; rows && top < bottom; ++top, --bottom)
    {
        std::memcpy(copy.data(), pixels + top * rowBytes, rowBytes);
        std::memcpy(pixels + top * rowBytes, pixels + bottom * rowBytes, rowBytes);
        std::memcpy(pixels + bottom * rowBytes, copy.data(), rowBytes);
    }
    if (columns)
        for (unsigned char* row = pixels; row < pixels + image.pixels.size(); row += rowBytes)
            for (int left = 0, right = image.width - 1; left < right; ++left, --right)
                std::swap_ranges(row + left * image.channels, row + (left + 1) * image.channels,
                                 row + right * image.channels);
}

void StartImage(int width, int height, int channels, DecodedImage& image)
{
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels.assign(static_cast<size_t>(width) * height * channels, 0);
}

void PlaceBlock(const unsigned char* texels, int texelChannels, int left, int top, DecodedImage& image)
{
    const int rows = std::min(4, image.height - top);
    const int columns = std::min(4, image.width - left);
    for (int y = 0; y < rows; ++y)
    {
        unsigned char* out = image.pixels.data() + (static_cast<size_t>(top + y) * image.width + left) * image.channels;
        const unsigned char* texel = texels + 4 * y * texelChannels;
        for (int x = 0; x < columns; ++x, texel += texelChannels)
            for (int c = 0; c < image.channels; ++c)
                *out++ = texel[c];
    }
}

uint64_t BlockDataSize(uint64_t width, uint64_t height, size_t blockBytes)
{
    return (width + 3) / 4 * ((height + 3) / 4) * blockBytes;
}

long long FullMipmapChain(long long width, long long height)
{
    long long levels = 0;
    for (long long side = std::max(width, height); side > 0; side >>= 1)
        ++levels;
    return levels;
}
