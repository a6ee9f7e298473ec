#include "ImageBytes.h"

#include <algorithm>

int CheckImageSize(long long width, long long height, int maxSide, std::string& reason)
{
    if (width <= 0 || height <= 0)
        return Refuse("image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels holds none",
                      reason);
    if (width > maxSide || height > maxSide)
        return Refuse("image larger than the largest texture OpenGL supports", reason);
    return 0;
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
