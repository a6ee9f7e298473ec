#include "ImageDecoder.h"

#include <climits>
#include <string>

#include "ImageBytes.h"
#include "JpegDecoder.h"
#include "PkmDecoder.h"
#include "PngDecoder.h"
#include "PvrDecoder.h"
#include "SdlImageDecoder.h"

// PNG and JPEG go to libpng and libjpeg-turbo directly, which keep grey images grey and never hand out palettes;
// BMP, PNM and TGA go through SDL2_image; PKM and PVR, which hold block-compressed textures, are decoded here.
// Every decoder reports damage as an error instead of ending the process.
namespace
{
bool IsGif(const ImageBytes& in)
{
    return in.Starts("GIF87a") || in.Starts("GIF89a");
}

bool IsRadiance(const ImageBytes& in)
{
    return in.Starts("#?RADIANCE") || in.Starts("#?RGBE");
}

struct Format
{
    const char* name;
    bool (*recognises)(const ImageBytes&);
    int (*decode)(const ImageBytes&, int, DecodedImage&, std::string&); // nullptr: recognised only to be refused
};

// SDL2_image's GIF decoder corrupts the heap on damaged LZW data; no maintained Radiance HDR decoder is at hand.
const Format kFormats[] = {
    {"PNG", IsPng, DecodePng}, {"JPEG", IsJpeg, DecodeJpeg},        {"BMP", IsBmp, DecodeBmp},
    {"GIF", IsGif, nullptr},   {"PNM", IsPnm, DecodePnm},           {"Radiance HDR", IsRadiance, nullptr},
    {"PKM", IsPkm, DecodePkm}, {"PVR", IsPvr, DecodePvr},           {"TGA", IsTga, DecodeTga},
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
    const ImageBytes in = {data, size};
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
