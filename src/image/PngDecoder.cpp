#include "PngDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// libpng reports a failure by a long jump out of its call. The functions that set the jump point hold only plain
// data, so that the jump skips no destructor.
struct PngReader
{
    ImageBytes in;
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
        return Refuse(reader.message, reason);
    if (CheckImageSize(png_get_image_width(png, info), png_get_image_height(png, info), maxSide, reason) != 0)
        return -1;
    if (!SetPngLayout(png, info))
        return Refuse(reader.message, reason);
    StartImage(static_cast<int>(png_get_image_width(png, info)), static_cast<int>(png_get_image_height(png, info)),
               png_get_channels(png, info), image);
    std::vector<png_bytep> rows(image.height);
    for (int y = 0; y < image.height; ++y)
        rows[y] = image.pixels.data() + static_cast<size_t>(y) * image.width * image.channels;
    if (!ReadPngRows(png, rows.data()))
        return Refuse(reader.message, reason);
    return 0;
}

}

bool IsPng(const ImageBytes& in)
{
    return in.Has(0, 8) && png_sig_cmp(in.data, 0, 8) == 0;
}

int DecodePng(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason)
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
