#include "ImageDecoder.h"

#include <climits>
#include <string>

#include "DdsDecoder.h"
#include "GifDecoder.h"
#include "ImageBytes.h"
#include "JpegDecoder.h"
#include "PicDecoder.h"
#include "PkmDecoder.h"
#include "PnmDecoder.h"
#include "PngDecoder.h"
#include "PsdDecoder.h"
#include "PvrDecoder.h"
#include "QoiDecoder.h"
#include "RadianceDecoder.h"
#include "SdlImageDecoder.h"
#include "TgaDecoder.h"
#include "TiffDecoder.h"
#include "WebpDecoder.h"

// PNG, JPEG, GIF, TIFF and WebP go to libpng, libjpeg-turbo, giflib, libtiff and libwebp directly, which keep grey
// images grey and never hand out palettes; BMP and QOI go through SDL2_image; the formats that no maintained library
// reads, and TGA and PNM, whose SDL2_image readers refuse valid files, are decoded here. Every decoder reports damage
// as an error instead of ending the process.
namespace
{
struct Format
{
    bool (*recognises)(const ImageBytes&);
    int (*decode)(const ImageBytes&, int, DecodedImage&, std::string&);
};

// Tried in this order; TGA, which has no signature, last.
const Format kFormats[] = {
    {IsPng, DecodePng},
    {IsJpeg, DecodeJpeg},
    {IsBmp, DecodeBmp},
    {IsGif, DecodeGif},
    {IsPnm, DecodePnm},
    {IsRadiance, DecodeRadiance},
    {IsQoi, DecodeQoi},
    {IsTiff, DecodeTiff},
    {IsWebp, DecodeWebp},
    {IsDds, DecodeDds},
    {IsPsd, DecodePsd},
    {IsPic, DecodePic},
    {IsPkm, DecodePkm},
    {IsPvr, DecodePvr},
    {IsTga, DecodeTga},
};
}

int DecodeImage(const unsigned char* data, size_t size, int maxSide, DecodedImage& image, std::string& reason)
{
    // SDL reads memory through an int-sized window.
    if (size == 0 || size > static_cast<size_t>(INT_MAX))
        return Refuse("image data empty or too large", reason);
    const ImageBytes in = {data, size};
    for (const Format& format : kFormats)
        if (format.recognises(in))
            return format.decode(in, maxSide, image, reason);
    return Refuse("unknown image type", reason);
}
