#include "QoiDecoder.h"

#include <SDL_image.h>

#include "SdlImageDecoder.h"

namespace
{
constexpr size_t kHeaderSize = 14;
constexpr unsigned char kEnd[8] = {0, 0, 0, 0, 0, 0, 0, 1};

// Bytes a chunk takes, its tag included, and the pixels it gives.
void MeasureChunk(unsigned char tag, size_t& bytes, size_t& pixels)
{
    pixels = 1;
    if (tag == 0xFE)
        bytes = 4; // RGB
    else if (tag == 0xFF)
        bytes = 5; // RGBA
    else if ((tag & 0xC0) == 0x80)
        bytes = 2; // luma difference
    else
    {
        bytes = 1; // index, small difference or run
        if ((tag & 0xC0) == 0xC0)
            pixels = (tag & 0x3F) + 1u;
    }
}

// The decoder repeats the last pixel when the chunks run out, so a file cut short would come out with made-up
// rows: the chunks must give every pixel, and the end marker must follow them.
bool QoiComplete(const ImageBytes& in, size_t pixels)
{
    size_t at = kHeaderSize;
    while (pixels > 0)
    {
        if (!in.Has(at, 1))
            return false;
        size_t bytes = 0, given = 0;
        MeasureChunk(in.data[at], bytes, given);
        if (!in.Has(at, bytes) || given > pixels)
            return false;
        at += bytes;
        pixels -= given;
    }
    return in.Has(at, sizeof kEnd) && std::memcmp(in.data + at, kEnd, sizeof kEnd) == 0;
}
}

bool IsQoi(const ImageBytes& in)
{
    return in.Starts("qoif");
}

int DecodeQoi(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    if (!in.Has(0, kHeaderSize))
        return Refuse("QOI header truncated", reason);
    const unsigned channels = in.data[12];
    if (channels != 3 && channels != 4)
        return Refuse("QOI header gives " + std::to_string(channels) + " channels", reason);
    if (CheckImageSize(in.BigU32(4), in.BigU32(8), maxSide, reason) != 0)
        return -1;
    if (!QoiComplete(in, static_cast<size_t>(in.BigU32(4)) * in.BigU32(8)))
        return Refuse("QOI data truncated", reason);
    return DecodeWithSdl(in, IMG_LoadQOI_RW, static_cast<int>(channels), maxSide, image, reason);
}
