#include "ImageBytes.h"

int CheckImageSize(long long width, long long height, int maxSide, std::string& reason)
{
    if (width <= 0 || height <= 0)
    {
        reason = "image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels holds none";
        return -1;
    }
    if (width > maxSide || height > maxSide)
    {
        reason = "image larger than the largest texture OpenGL supports";
        return -1;
    }
    return 0;
}

void StartImage(int width, int height, int channels, DecodedImage& image)
{
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels.assign(static_cast<size_t>(width) * height * channels, 0);
}
