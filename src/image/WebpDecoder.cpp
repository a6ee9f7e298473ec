#include "WebpDecoder.h"

#include <SDL_image.h>

#include "SdlImageDecoder.h"

namespace
{
constexpr size_t kChunk = 12; // the first chunk's header, after "RIFF", the size and "WEBP"

// The canvas sides of a lossy, lossless or extended file, from its first chunk; false when they are not there.
bool ReadSides(const ImageBytes& in, long long& width, long long& height)
{
    const unsigned char* chunk = in.data + kChunk;
    if (!in.Has(kChunk, 18))
        return false;
    if (std::memcmp(chunk, "VP8 ", 4) == 0)
    {
        // Frame tag, start code, then 14-bit sides.
        width = in.U16(kChunk + 14) & 0x3FFF;
        height = in.U16(kChunk + 16) & 0x3FFF;
        return true;
    }
    if (std::memcmp(chunk, "VP8L", 4) == 0)
    {
        const uint32_t bits = in.U32(kChunk + 9);
        width = (bits & 0x3FFF) + 1;
        height = (bits >> 14 & 0x3FFF) + 1;
        return true;
    }
    if (std::memcmp(chunk, "VP8X", 4) == 0)
    {
        // 24-bit sides less one.
        width = (in.U16(kChunk + 12) | in.data[kChunk + 14] << 16) + 1;
        height = (in.U16(kChunk + 15) | in.data[kChunk + 17] << 16) + 1;
        return true;
    }
    return false;
}
}

bool IsWebp(const ImageBytes& in)
{
    return in.Starts("RIFF") && in.Has(8, 4) && std::memcmp(in.data + 8, "WEBP", 4) == 0;
}

int DecodeWebp(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    long long width = 0, height = 0;
    if (!ReadSides(in, width, height))
        return Refuse("WebP header truncated or of an unknown kind", reason);
    // An extended file's flags: animation.
    if (std::memcmp(in.data + kChunk, "VP8X", 4) == 0 && (in.data[kChunk + 8] & 0x02) != 0)
        return Refuse("animated WebP images are not supported", reason);
    if (CheckImageSize(width, height, maxSide, reason) != 0)
        return -1;
    return DecodeWithSdl(in, IMG_LoadWEBP_RW, 0, maxSide, image, reason);
}
