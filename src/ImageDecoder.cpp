#include "ImageDecoder.h"

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <csetjmp>
#include <cstdio>
#include <cstring>

// PNG and JPEG go to libpng and libjpeg-turbo directly, which keep grey images grey and never hand out palettes;
// BMP, PNM and TGA go through SDL2_image. Every decoder reports damage as an error instead of ending the process;
// where SDL2_image's would read past the data unchecked, the data is checked first.
namespace
{
struct Bytes
{
    const unsigned char* data;
    size_t size;

    bool Has(size_t at, size_t count) const { return at <= size && count <= size - at; }
    bool Starts(const char* signature) const
    {
        const size_t length = std::strlen(signature);
        return Has(0, length) && std::memcmp(data, signature, length) == 0;
    }
    unsigned U16(size_t at) const { return data[at] | data[at + 1] << 8; }
    int32_t I32(size_t at) const
    {
        return static_cast<int32_t>(static_cast<uint32_t>(U16(at)) | static_cast<uint32_t>(U16(at + 2)) << 16);
    }
};

// The picture size a header claims, checked before a decoder allocates pixels for it.
int CheckSize(long long width, long long height, int maxSide, std::string& reason)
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

bool IsPng(const Bytes& in)
{
    return in.Has(0, 8) && png_sig_cmp(in.data, 0, 8) == 0;
}

// libpng reports a failure by a long jump out of its call. The functions that set the jump point hold only plain
// data, so that the jump skips no destructor.
struct PngReader
{
    Bytes in;
    size_t at;
    char message[128];
};

void ReadPngBytes(png_structp png, png_bytep out, size_t count)
{
    PngReader* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    if (!reader->in.Has(reader->at, count))
        png_error(png, "read beyond end of data");
    std::memcpy(out, reader->in.data + reader->at, count);
    reader->at += count;
}

void FailPng(png_structp png, png_const_charp message)
{
    PngReader* reader = static_cast<PngReader*>(png_get_error_ptr(png));
    std::snprintf(reader->message, sizeof reader->message, "%s", message);
    png_longjmp(png, 1);
}

void IgnorePngWarning(png_structp, png_const_charp)
{
}

bool ReadPngHeader(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_read_info(png, info);
    return true;
}

// The samples as stored: palettes and greys of fewer than 8 bits expand, transparency becomes an alpha channel,
// 16-bit samples keep their high byte, and no gamma is applied (bump and normal maps are data, not light).
bool SetPngLayout(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

bool ReadPngRows(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_read_image(png, rows);
    return true;
}

int ReadPng(png_structp png, png_infop info, const PngReader& reader, int maxSide, DecodedImage& image,
            std::string& reason)
{
    if (!ReadPngHeader(png, info))
    {
        reason = reader.message;
        return -1;
    }
    if (CheckSize(png_get_image_width(png, info), png_get_image_height(png, info), maxSide, reason) != 0)
        return -1;
    if (!SetPngLayout(png, info))
    {
        reason = reader.message;
        return -1;
    }
    StartImage(static_cast<int>(png_get_image_width(png, info)), static_cast<int>(png_get_image_height(png, info)),
               png_get_channels(png, info), image);
    std::vector<png_bytep> rows(image.height);
    for (int y = 0; y < image.height; ++y)
        rows[y] = image.pixels.data() + static_cast<size_t>(y) * image.width * image.channels;
    if (!ReadPngRows(png, rows.data()))
    {
        reason = reader.message;
        return -1;
    }
    return 0;
}

int DecodePng(const Bytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    PngReader reader = {in, 0, ""};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, FailPng, IgnorePngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    int result = -1;
    if (info != nullptr)
    {
        png_set_read_fn(png, &reader, ReadPngBytes);
        result = ReadPng(png, info, reader, maxSide, image, reason);
    }
    else
        reason = "libpng could not start";
    png_destroy_read_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr, nullptr);
    return result;
}

bool IsJpeg(const Bytes& in)
{
    return in.Has(0, 3) && in.data[0] == 0xFF && in.data[1] == 0xD8 && in.data[2] == 0xFF;
}

int ReadJpeg(tjhandle decoder, const Bytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    const unsigned long size = in.size;
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(decoder, in.data, size, &width, &height, &subsampling, &colourspace) != 0)
    {
        reason = tjGetErrorStr2(decoder);
        return -1;
    }
    if (CheckSize(width, height, maxSide, reason) != 0)
        return -1;
    const bool grey = colourspace == TJCS_GRAY;
    StartImage(width, height, grey ? 1 : 3, image);
    // A warning fails too: a truncated or corrupt stream would leave part of the picture made up. The scan limit
    // keeps a progressive file of endless tiny scans from taking minutes.
    if (tjDecompress2(decoder, in.data, size, image.pixels.data(), width, 0, height, grey ? TJPF_GRAY : TJPF_RGB,
                      TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0)
    {
        reason = tjGetErrorStr2(decoder);
        return -1;
    }
    return 0;
}

int DecodeJpeg(const Bytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    tjhandle decoder = tjInitDecompress();
    if (decoder == nullptr)
    {
        reason = tjGetErrorStr2(nullptr);
        return -1;
    }
    const int result = ReadJpeg(decoder, in, maxSide, image, reason);
    tjDestroy(decoder);
    return result;
}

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

int DecodeWithSdl(const Bytes& in, SDL_Surface* (*load)(SDL_RWops*), int maxSide, DecodedImage& image,
                  std::string& reason)
{
    SDL_ClearError();
    SDL_RWops* source = SDL_RWFromConstMem(in.data, static_cast<int>(in.size));
    SDL_Surface* surface = source != nullptr ? load(source) : nullptr;
    if (source != nullptr)
        SDL_RWclose(source);
    if (surface == nullptr)
    {
        reason = SdlReason();
        return -1;
    }
    int result = CheckSize(surface->w, surface->h, maxSide, reason);
    SDL_Surface* rgba = result == 0 ? SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    if (result == 0 && rgba == nullptr)
    {
        reason = SdlReason();
        result = -1;
    }
    if (result == 0)
    {
        StartImage(surface->w, surface->h, ChannelsOf(surface), image);
        Pack(rgba, image);
    }
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(surface);
    return result;
}

bool IsBmp(const Bytes& in)
{
    return in.Starts("BM");
}

int DecodeBmp(const Bytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    // The oldest info header has 16-bit sides; the later ones 32-bit, a negative height meaning top row first.
    if (!in.Has(14, 12))
    {
        reason = "BMP header truncated";
        return -1;
    }
    const bool core = in.I32(14) == 12;
    const long long width = core ? in.U16(18) : in.I32(18);
    const long long height = core ? in.U16(20) : in.I32(22);
    if (CheckSize(width, height < 0 ? -height : height, maxSide, reason) != 0)
        return -1;
    return DecodeWithSdl(in, IMG_LoadBMP_RW, maxSide, image, reason);
}

bool IsPnm(const Bytes& in)
{
    return in.Has(0, 2) && in.data[0] == 'P' && in.data[1] >= '1' && in.data[1] <= '6';
}

// The next decimal field of a PNM header, past blanks and '#' comments; -1 when there is none.
long long PnmField(const Bytes& in, size_t& at)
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

int DecodePnm(const Bytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    size_t at = 2;
    const long long width = PnmField(in, at);
    const long long height = PnmField(in, at);
    if (CheckSize(width, height, maxSide, reason) != 0)
        return -1;
    return DecodeWithSdl(in, IMG_LoadPNM_RW, maxSide, image, reason);
}

bool IsGif(const Bytes& in)
{
    return in.Starts("GIF87a") || in.Starts("GIF89a");
}

bool IsRadiance(const Bytes& in)
{
    return in.Starts("#?RADIANCE") || in.Starts("#?RGBE");
}

// TGA has no signature: a header whose colour map, image type and depth are ones the format defines.
bool IsTga(const Bytes& in)
{
    if (!in.Has(0, 18))
        return false;
    const unsigned colourMap = in.data[1], type = in.data[2], depth = in.data[16];
    return colourMap <= 1 && (type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11) &&
           (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32);
}

// The decoder reads on past the end of the data unchecked, leaving rows made up and, in run-length data, its own
// packet bytes unset: every byte the header promises must be there.
bool TgaComplete(const Bytes& in)
{
    const unsigned type = in.data[2];
    const size_t depth = (in.data[16] + 7) / 8;
    const size_t palette = in.data[1] == 1 ? static_cast<size_t>(in.U16(5)) * ((in.data[7] + 7) / 8) : 0;
    size_t at = 18 + in.data[0] + palette;
    size_t pixels = static_cast<size_t>(in.U16(12)) * in.U16(14);
    if (type < 9)
        return in.Has(at, pixels * depth);
    // Run-length packets: a header byte, then one pixel repeated or up to 128 pixels as they are.
    while (pixels > 0)
    {
        if (!in.Has(at, 1))
            return false;
        const unsigned packet = in.data[at++];
        const size_t run = std::min<size_t>((packet & 0x7F) + 1, pixels);
        const size_t bytes = (packet & 0x80) != 0 ? depth : run * depth;
        if (!in.Has(at, bytes))
            return false;
        at += bytes;
        pixels -= run;
    }
    return true;
}

int DecodeTga(const Bytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    if (CheckSize(in.U16(12), in.U16(14), maxSide, reason) != 0)
        return -1;
    if (!TgaComplete(in))
    {
        reason = "TGA data truncated";
        return -1;
    }
    return DecodeWithSdl(in, IMG_LoadTGA_RW, maxSide, image, reason);
}

struct Format
{
    const char* name;
    bool (*recognises)(const Bytes&);
    int (*decode)(const Bytes&, int, DecodedImage&, std::string&); // nullptr: recognised only to be refused
};

// SDL2_image's GIF decoder corrupts the heap on damaged LZW data; no maintained Radiance HDR decoder is at hand.
const Format kFormats[] = {
    {"PNG", IsPng, DecodePng}, {"JPEG", IsJpeg, DecodeJpeg},        {"BMP", IsBmp, DecodeBmp},
    {"GIF", IsGif, nullptr},   {"PNM", IsPnm, DecodePnm},           {"Radiance HDR", IsRadiance, nullptr},
    {"TGA", IsTga, DecodeTga},
};
}

int DecodeImage(const unsigned char* data, size_t size, int maxSide, DecodedImage& image, std::string& reason)
{
    // SDL reads memory through an int-sized window.
    if (size == 0 || size > static_cast<size_t>(INT_MAX))
    {
        reason = "image data empty or too large";
        return -1;
    }
    const Bytes in = {data, size};
    for (const Format& format : kFormats)
    {
        if (!format.recognises(in))
            continue;
        if (format.decode != nullptr)
            return format.decode(in, maxSide, image, reason);
        reason = std::string(format.name) + " images are not supported";
        return -1;
    }
    reason = "unknown image type";
    return -1;
}
