#include "TiffDecoder.h"

#include <SDL_image.h>

#include <algorithm>

#include "SdlImageDecoder.h"

namespace
{
enum TiffTag : unsigned
{
    kImageWidth = 256,
    kImageLength = 257,
    kPhotometric = 262,
    kStripOffsets = 273,
    kStripByteCounts = 279,
    kTileOffsets = 324,
    kTileByteCounts = 325,
    kExtraSamples = 338,
};

constexpr uint32_t kUnassociatedAlpha = 2;

// A classic TIFF file in either byte order.
struct TiffBytes
{
    ImageBytes in;
    bool big;

    unsigned U16(size_t at) const { return big ? in.BigU16(at) : in.U16(at); }
    uint32_t U32(size_t at) const { return big ? in.BigU32(at) : in.U32(at); }
};

// One directory entry: the tag's values, which sit in the entry itself when they fit in 4 bytes.
struct TiffField
{
    unsigned type = 0;
    uint32_t count = 0;
    size_t at = 0; // where the values start
};

// Bytes per value of each field type; 0 for types a classic file does not define.
size_t TypeWidth(unsigned type)
{
    static const unsigned char kWidths[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < sizeof kWidths ? kWidths[type] : 0;
}

// A SHORT or LONG value of a field whose values lie within the data; 0 for any other type or index.
uint32_t Value(const TiffBytes& file, const TiffField& field, uint32_t index)
{
    if (index >= field.count)
        return 0;
    if (field.type == 3)
        return file.U16(field.at + 2 * static_cast<size_t>(index));
    return field.type == 4 ? file.U32(field.at + 4 * static_cast<size_t>(index)) : 0;
}

struct TiffLayout
{
    uint32_t width = 0, height = 0, photometric = 0, extraSample = 0;
    bool alpha = false;
    TiffField offsets, counts;
};

void Keep(const TiffBytes& file, unsigned tag, const TiffField& field, TiffLayout& layout)
{
    switch (tag)
    {
    case kImageWidth: layout.width = Value(file, field, 0); break;
    case kImageLength: layout.height = Value(file, field, 0); break;
    case kPhotometric: layout.photometric = Value(file, field, 0); break;
    case kExtraSamples:
        layout.extraSample = Value(file, field, 0);
        layout.alpha = field.count > 0 && layout.extraSample != 0;
        break;
    case kStripOffsets:
    case kTileOffsets: layout.offsets = field; break;
    case kStripByteCounts:
    case kTileByteCounts: layout.counts = field; break;
    }
}

// Reads the first directory; false when it, or any of its values, lies outside the data (a file cut short).
bool ReadDirectory(const TiffBytes& file, TiffLayout& layout)
{
    const size_t start = file.U32(4);
    if (!file.in.Has(start, 2))
        return false;
    const unsigned entries = file.U16(start);
    // The entries, then the next directory's offset.
    if (!file.in.Has(start + 2, static_cast<size_t>(entries) * 12 + 4))
        return false;
    for (unsigned i = 0; i < entries; ++i)
    {
        const size_t entry = start + 2 + 12 * static_cast<size_t>(i);
        TiffField field;
        field.type = file.U16(entry + 2);
        field.count = file.U32(entry + 4);
        const uint64_t bytes = static_cast<uint64_t>(field.count) * TypeWidth(field.type);
        field.at = bytes <= 4 ? entry + 8 : file.U32(entry + 8);
        if (!file.in.Has(field.at, bytes))
            return false;
        Keep(file, file.U16(entry), field, layout);
    }
    return true;
}

// libtiff fills what it cannot read with made-up pixels rather than fail: every strip or tile must be there.
bool SegmentsPresent(const TiffBytes& file, const TiffLayout& layout)
{
    if (layout.offsets.count == 0 || layout.offsets.count != layout.counts.count)
        return false;
    for (uint32_t i = 0; i < layout.offsets.count; ++i)
        if (!file.in.Has(Value(file, layout.offsets, i), Value(file, layout.counts, i)))
            return false;
    return true;
}

}

bool IsTiff(const ImageBytes& in)
{
    return in.Has(0, 4) && ((in.data[0] == 'I' && in.data[1] == 'I' && in.data[2] == 42 && in.data[3] == 0) ||
                            (in.data[0] == 'M' && in.data[1] == 'M' && in.data[2] == 0 && in.data[3] == 42));
}

int DecodeTiff(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    const TiffBytes file = {in, in.data[0] == 'M'};
    TiffLayout layout;
    if (!in.Has(0, 8) || !ReadDirectory(file, layout))
        return Refuse("TIFF directory truncated", reason);
    if (CheckImageSize(layout.width, layout.height, maxSide, reason) != 0)
        return -1;
    if (!SegmentsPresent(file, layout))
        return Refuse("TIFF data truncated", reason);
    // libtiff hands out RGBA whatever the file holds; white-is-zero and black-is-zero pictures are grey.
    const int channels = (layout.photometric <= 1 ? 1 : 3) + (layout.alpha ? 1 : 0);
    if (DecodeWithSdl(in, IMG_LoadTIF_RW, channels, maxSide, image, reason) != 0)
        return -1;
    if (layout.alpha && layout.extraSample == kUnassociatedAlpha)
        DivideOutAlpha(image);
    return 0;
}
