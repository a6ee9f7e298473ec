#include "ImageDecoder.h"

#include <climits>
#include <string>

#include "GifDecoder.h"
#include "ImageBytes.h"
#include "JpegDecoder.h"
#include "PngDecoder.h"
#include "RadianceDecoder.h"
#include "SdlImageDecoder.h"

// PNG, JPEG and GIF go to libpng, libjpeg-turbo and giflib directly, which keep grey images grey and never hand
// out palettes; BMP, PNM and TGA go through SDL2_image; Radiance HDR is decoded here. Every decoder reports damage as an error instead of ending the process.
namespace
{
struct Format
{
    const char* name;
    bool (*recognises)(const ImageBytes&);
    int (*decode)(const ImageBytes&, int, DecodedImage&, std::string&); // nullptr: recognised only to be refused
};

const Format kFormats[] = {
    {"PNG", IsPng, DecodePng},         {"JPEG", IsJpeg, DecodeJpeg},
    {"BMP", IsBmp, DecodeBmp},         {"GIF", IsGif, DecodeGif},
    {"PNM", IsPnm, DecodePnm},         {"Radiance HDR", IsRadiance, DecodeRadiance},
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
