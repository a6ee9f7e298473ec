#include "TiffDirectory.h"

#include <algorithm>

namespace
{
enum TiffTag : unsigned
{
    kImageWidth = 256,
    kImageLength = 257,
    kStripOffsets = 273,
    kStripByteCounts = 279,
    kTileOffsets = 324,
    kTileByteCounts = 325,
};

// A classic TIFF file in either byte order.
struct TiffBytes
{
    ImageBytes in;
    bool bigEndian;

    unsigned U16(size_t at) const { return bigEndian ? in.BigU16(at) : in.U16(at); }
    uint32_t U32(size_t at) const { return bigEndian ? in.BigU32(at) : in.U32(at); }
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
    uint32_t width = 0, height = 0;
    TiffField offsets, counts;
};

void Keep(const TiffBytes& file, unsigned tag, const TiffField& field, TiffLayout& layout)
{
    switch (tag)
    {
    case kImageWidth: layout.width = Value(file, field, 0); break;
    case kImageLength: layout.height = Value(file, field, 0); break;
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

// libtiff fills what it cannot read with made-up pixels rather than fail: every strip or tile must be there. The
// bytes they cover, 0 when one is missing; strips that share bytes count them once at most.
uint64_t SegmentBytes(const TiffBytes& file, const TiffLayout& layout)
{
    if (layout.offsets.count == 0 || layout.offsets.count != layout.counts.count)
        return 0;
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < layout.offsets.count; ++i)
    {
        const uint32_t count = Value(file, layout.counts, i);
        if (!file.in.Has(Value(file, layout.offsets, i), count))
            return 0;
        bytes += count;
    }
    return std::min<uint64_t>(bytes, file.in.size);
}

}

int CheckTiffDirectory(const ImageBytes& in, int maxSide, uint64_t& segmentBytes, std::string& reason)
{
    const TiffBytes file = {in, in.Starts("MM")};
    TiffLayout layout;
    if (!in.Has(0, 8) || !ReadDirectory(file, layout))
        return Refuse("TIFF directory truncated", reason);
    if (CheckImageSize(layout.width, layout.height, maxSide, reason) != 0)
        return -1;
    segmentBytes = SegmentBytes(file, layout);
    return segmentBytes == 0 ? Refuse("TIFF data truncated", reason) : 0;
}
