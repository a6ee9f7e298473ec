#include "PkmDecoder.h"

#include <iterator>

#include "Etc1Block.h"

namespace
{
constexpr size_t kHeaderSize = 16;

// Version 2.0's formats after ETC1, in the order of their codes.
const char* const kEtc2Formats[] = {"ETC2 RGB", "ETC2 RGBA", "ETC2 RGBA",      "ETC2 RGB with punch-through alpha",
                                    "EAC R11",  "EAC RG11",  "EAC signed R11", "EAC signed RG11"};

int CheckFormat(unsigned format, std::string& reason)
{
    if (format == 0)
        return 0;
    if (format <= std::size(kEtc2Formats))
        reason = std::string("PKM ") + kEtc2Formats[format - 1] + " images are not supported";
    else
        reason = "unknown PKM format " + std::to_string(format);
    return -1;
}

long long RoundedToBlocks(long long side)
{
    return (side + 3) / 4 * 4;
}

} // namespace

bool IsPkm(const ImageBytes& in)
{
    return in.Starts("PKM ");
}

int DecodePkm(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    if (!in.Has(0, kHeaderSize))
        return Refuse("PKM header truncated", reason);
    if (!in.Starts("PKM 10") && !in.Starts("PKM 20"))
        return Refuse("unknown PKM version", reason);
    if (CheckFormat(in.BigU16(6), reason) != 0)
        return -1;
    const long long paddedWidth = in.BigU16(8), paddedHeight = in.BigU16(10);
    const long long width = in.BigU16(12), height = in.BigU16(14);
    if (CheckImageSize(width, height, maxSide, reason) != 0)
        return -1;
    if (paddedWidth != RoundedToBlocks(width) || paddedHeight != RoundedToBlocks(height))
        return Refuse("PKM padded sides do not match the picture's sides", reason);
    if (!in.Has(kHeaderSize, Etc1DataSize(width, height)))
        return Refuse("PKM data truncated", reason);
    StartImage(static_cast<int>(width), static_cast<int>(height), 3, image);
    DecodeEtc1Image(in.data + kHeaderSize, image);
    return 0;
}
