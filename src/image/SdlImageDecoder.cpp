#include "SdlImageDecoder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>

namespace
{
// Channels the surface's picture has: palettes of grey entries only are grey, a colour key or a translucent entry
// is alpha.
int ChannelsOf(SDL_Surface* surface)
{
    bool alpha = SDL_ISPIXELFORMAT_ALPHA(surface->format->format) || SDL_HasColorKey(surface) == SDL_TRUE;
    bool grey = false;
    if (const SDL_Palette* palette = surface->format->palette)
    {
        grey = true;
        for (int i = 0; i < palette->ncolors; ++i)
        {
            const SDL_Color& c = palette->colors[i];
            grey = grey && c.r == c.g && c.g == c.b;
            alpha = alpha || c.a != SDL_ALPHA_OPAQUE;
        }
    }
    return (grey ? 1 : 3) + (alpha ? 1 : 0);
}

// Keeps the channels of an RGBA32 surface that the image has: grey takes red, alpha comes last.
void Pack(const SDL_Surface* rgba, DecodedImage& image)
{
    const int* picks = KeptSamples(image.channels);
    unsigned char* out = image.pixels.data();
    for (int y = 0; y < rgba->h; ++y)
    {
        const unsigned char* row =
            static_cast<const unsigned char*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch;
        for (int x = 0; x < rgba->w; ++x)
            for (int c = 0; c < image.channels; ++c)
                *out++ = row[4 * x + picks[c]];
    }
}

std::string SdlReason()
{
    const char* error = SDL_GetError();
    return *error != '\0' ? error : "damaged image";
}

}

int DecodeWithSdl(const ImageBytes& in, SDL_Surface* (*load)(SDL_RWops*), int channels, int maxSide,
                  DecodedImage& image, std::string& reason)
{
    SDL_ClearError();
    SDL_RWops* source = SDL_RWFromConstMem(in.data, static_cast<int>(in.size));
    SDL_Surface* surface = source != nullptr ? load(source) : nullptr;
    if (source != nullptr)
        SDL_RWclose(source);
    if (surface == nullptr)
        return Refuse(SdlReason(), reason);
    int result = CheckImageSize(surface->w, surface->h, maxSide, reason);
    SDL_Surface* rgba = result == 0 ? SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    if (result == 0 && rgba == nullptr)
    {
        reason = SdlReason();
        result = -1;
    }
    if (result == 0)
    {
        StartImage(surface->w, surface->h, channels != 0 ? channels : ChannelsOf(surface), image);
        Pack(rgba, image);
    }
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(surface);
    return result;
}

bool IsBmp(const ImageBytes& in)
{
    return in.Starts("BM");
}

namespace
{
// The info header's compression codes.
constexpr unsigned kBmpRgb = 0;
constexpr unsigned kBmpRle8 = 1;
constexpr unsigned kBmpRle4 = 2;
constexpr unsigned kBmpBitFields = 3;
constexpr unsigned kBmpAlphaBitFields = 6;

// The fewest bytes the pixels can take, which must be there before SDL2_image allocates the picture:
// uncompressed rows padded to 4 bytes, every one of them (the reader refuses a shorter last row); run-length rows a
// 2-byte run of up to 255 pixels for each 255 of the row, so that data leaving more of the picture to its skip codes
// (delta, end of bitmap) is refused. Other compressions are SDL2_image's to refuse.
uint64_t LeastBmpPixelBytes(uint64_t width, uint64_t height, uint64_t bits, unsigned compression)
{
    if (compression == kBmpRgb || compression == kBmpBitFields || compression == kBmpAlphaBitFields)
        return (width * bits + 31) / 32 * 4 * height;
    if (compression == kBmpRle8 || compression == kBmpRle4)
        return (width + 254) / 255 * 2 * height;
    return 0;
}

}

int DecodeBmp(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    // The oldest info header has 16-bit sides; the later ones 32-bit, a negative height meaning top row first.
    if (!in.Has(14, 12))
        return Refuse("BMP header truncated", reason);
    const bool core = in.I32(14) == 12;
    const long long width = core ? in.U16(18) : in.I32(18);
    const long long height = core ? in.U16(20) : std::llabs(in.I32(22));
    if (CheckImageSize(width, height, maxSide, reason) != 0)
        return -1;
    if (!core && !in.Has(14, 20))
        return Refuse("BMP header truncated", reason);
    const unsigned bits = core ? in.U16(24) : in.U16(28);
    const unsigned compression = core ? kBmpRgb : in.U32(30);
    // SDL2_image reads the pixels from the offset the file header gives.
    if (!in.Has(in.U32(10), LeastBmpPixelBytes(width, height, bits, compression)))
        return Refuse(compression == kBmpRle8 || compression == kBmpRle4
                          ? "BMP run-length data shorter than a run for every 255 pixels"
                          : "BMP data truncated",
                      reason);
    return DecodeWithSdl(in, IMG_LoadBMP_RW, 0, maxSide, image, reason);
}
