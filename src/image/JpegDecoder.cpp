#include "JpegDecoder.h"

#include <turbojpeg.h>

namespace
{
int ReadJpeg(tjhandle decoder, const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    const unsigned long size = in.size;
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(decoder, in.data, size, &width, &height, &subsampling, &colourspace) != 0)
        return Refuse(tjGetErrorStr2(decoder), reason);
    if (CheckImageSize(width, height, maxSide, reason) != 0)
        return -1;
    const bool grey = colourspace == TJCS_GRAY;
    StartImage(width, height, grey ? 1 : 3, image);
    // A warning fails too: a truncated or corrupt stream would leave part of the picture made up. The scan limit
    // keeps a progressive file of endless tiny scans from taking minutes.
    if (tjDecompress2(decoder, in.data, size, image.pixels.data(), width, 0, height, grey ? TJPF_GRAY : TJPF_RGB,
                      TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0)
        return Refuse(tjGetErrorStr2(decoder), reason);
    return 0;
}

}

bool IsJpeg(const ImageBytes& in)
{
    return in.Has(0, 3) && in.data[0] == 0xFF && in.data[1] == 0xD8 && in.data[2] == 0xFF;
}

int DecodeJpeg(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    tjhandle decoder = tjInitDecompress();
    if (decoder == nullptr)
        return Refuse(tjGetErrorStr2(nullptr), reason);
    const int result = ReadJpeg(decoder, in, maxSide, image, reason);
    tjDestroy(decoder);
    return result;
}
