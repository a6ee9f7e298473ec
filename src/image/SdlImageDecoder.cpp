#include "SdlImageDecoder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cctype>
#include <climits>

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
    static const int kPicks[5][4] = {{}, {0}, {0, 3}, {0, 1, 2}, {0, 1, 2, 3}};
    const int* picks = kPicks[image.channels];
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

namespace
{
// The next decimal field of a PNM header, past blanks and '#' comments; -1 when there is none.
long long PnmField(const ImageBytes& in, size_t& at)
{
    while (in.Has(at, 1) && (std::isspace(in.data[at]) || in.data[at] == '#'))
    {
        if (in.data[at] == '#')
            while (in.Has(at, 1) && in.data[at] != '\n' && in.data[at] != '\r')
                ++at;
        else
            ++at;
    }
    if (!in.Has(at, 1) || !std::isdigit(in.data[at]))
        return -1;
    long long value = 0;
    for (; in.Has(at, 1) && std::isdigit(in.data[at]) && value <= INT_MAX; ++at)
        value = value * 10 + (in.data[at] - '0');
    // The decoder takes the character that ends a number with it, even a '#': what follows is then no comment.
    if (in.Has(at, 1))
        ++at;
    return value;
}

}

bool IsBmp(const ImageBytes& in)
{
    return in.Starts("BM");
}

int DecodeBmp(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    // The oldest info header has 16-bit sides; the later ones 32-bit, a negative height meaning top row first.
    if (!in.Has(14, 12))
        return Refuse("BMP header truncated", reason);
    const bool core = in.I32(14) == 12;
    const long long width = core ? in.U16(18) : in.I32(18);
    const long long height = core ? in.U16(20) : in.I32(22);
    if (CheckImageSize(width, height < 0 ? -height : height, maxSide, reason) != 0)
        return -1;
    return DecodeWithSdl(in, IMG_LoadBMP_RW, 0, maxSide, image, reason);
}

bool IsPnm(const ImageBytes& in)
{
    return in.Has(0, 2) && in.data[0] == 'P' && in.data[1] >= '1' && in.data[1] <= '6';
}

int DecodePnm(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    size_t at = 2;
    const long long width = PnmField(in, at);
    const long long height = PnmField(in, at);
    if (CheckImageSize(width, height, maxSide, reason) != 0)
        return -1;
    return DecodeWithSdl(in, IMG_LoadPNM_RW, 0, maxSide, image, reason);
}
