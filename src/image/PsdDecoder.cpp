#include "PsdDecoder.h"

#include <cstring>
#include <vector>

#include "RunLength.h"

namespace
{
constexpr size_t kHeaderSize = 26;
constexpr unsigned kMostChannels = 56;

struct PsdHeader
{
    unsigned channels;
    uint32_t height;
    uint32_t width;
    unsigned depth;
    unsigned mode;
};

// Colour modes by their number; 5 and 6 are none.
const char* const kModeNames[] = {"bitmap", "grey",  "indexed-colour", "RGB",     "CMYK",
                                  nullptr,  nullptr, "multichannel",   "duotone", "Lab"};

int CheckVersion(const ImageBytes& in, std::string& reason)
{
    const unsigned version = in.BigU16(4);
    if (version == 2)
        return Refuse("PSB large documents are not supported", reason);
    if (version != 1)
        return Refuse("PSD version " + std::to_string(version) + " unknown", reason);
    return 0;
}

// The colour channels of the file's mode: grey or RGB.
int CheckMode(const PsdHeader& header, unsigned& colours, std::string& reason)
{
    const unsigned modes = sizeof kModeNames / sizeof kModeNames[0];
    if (header.mode >= modes || kModeNames[header.mode] == nullptr)
        return Refuse("PSD colour mode " + std::to_string(header.mode) + " unknown", reason);
    if (header.mode != 1 && header.mode != 3)
        return Refuse(std::string("PSD ") + kModeNames[header.mode] + " images are not supported", reason);
    colours = header.mode == 1 ? 1 : 3;
    if (header.channels < colours)
        return Refuse("PSD " + std::string(kModeNames[header.mode]) + " image of " + std::to_string(header.channels) +
                          " channels",
                      reason);
    return 0;
}

int ReadHeader(const ImageBytes& in, PsdHeader& header, unsigned& colours, std::string& reason)
{
    if (!in.Has(0, kHeaderSize))
        return Refuse("PSD data truncated", reason);
    if (CheckVersion(in, reason) != 0)
        return -1;
    header = {in.BigU16(12), in.BigU32(14), in.BigU32(18), in.BigU16(22), in.BigU16(24)};
    if (header.channels == 0 || header.channels > kMostChannels)
        return Refuse("PSD channel count " + std::to_string(header.channels) + " absurd", reason);
    if (CheckMode(header, colours, reason) != 0)
        return -1;
    if (header.depth == 1 || header.depth == 32)
        return Refuse("PSD " + std::to_string(header.depth) + "-bit images are not supported", reason);
    if (header.depth != 8 && header.depth != 16)
        return Refuse("PSD depth of " + std::to_string(header.depth) + " bits absurd", reason);
    return 0;
}

// Bytes [at, end) of the file.
struct Span
{
    size_t at;
    size_t end;
};

// The sections after the colour mode data, each behind its 32-bit length.
struct PsdSections
{
    Span resources;
    Span layers;
    size_t imageData;
};

// Passes a block behind its 32-bit length; false where it runs past the data.
bool PassBlock(const ImageBytes& in, size_t& at)
{
    if (!in.Has(at, 4) || !in.Has(at + 4, in.BigU32(at)))
        return false;
    at += 4 + static_cast<size_t>(in.BigU32(at));
    return true;
}

int FindSections(const ImageBytes& in, PsdSections& sections, std::string& reason)
{
    Span spans[3];
    size_t at = kHeaderSize;
    for (Span& span : spans)
    {
        span.at = at + 4;
        if (!PassBlock(in, at))
            return Refuse("PSD data truncated", reason);
        span.end = at;
    }
    sections = {spans[1], spans[2], at};
    return 0;
}

// The signed layer count of the layer and mask section: its layer info's, or where that is empty (16-bit files)
// that of the Lr16 block after the global layer mask; 0 for no layers, or where a length runs past the section.
int LayerCount(const ImageBytes& in, Span layers)
{
    const ImageBytes section{in.data, layers.end};
    size_t at = layers.at;
    if (section.Has(at, 6) && section.BigU32(at) >= 2 && section.Has(at + 4, section.BigU32(at)))
        return static_cast<int16_t>(section.BigU16(at + 4));
    if (!PassBlock(section, at) || !PassBlock(section, at)) // the empty layer info, the global layer mask
        return 0;
    // Tagged blocks: signature, key, then the data behind its length.
    for (at += 8; section.Has(at, 6); at += 8)
    {
        if (std::memcmp(in.data + at - 4, "Lr16", 4) == 0 && section.BigU32(at) >= 2)
            return static_cast<int16_t>(section.BigU16(at + 4));
        if (!PassBlock(section, at))
            return 0;
    }
    return 0;
}

// Whether an image resource names or numbers saved channels: alpha names (1006), Unicode alpha names (1045) or
// alpha identifiers (1053), which Photoshop and GIMP write for every extra channel.
bool NamesSavedChannels(const ImageBytes& in, Span resources)
{
    const ImageBytes section{in.data, resources.end};
    size_t at = resources.at;
    while (section.Has(at, 8) && std::memcmp(in.data + at, "8BIM", 4) == 0)
    {
        const size_t sizeAt = at + 6 + (in.data[at + 6] + 2u) / 2 * 2; // after the name, padded to even
        if (!section.Has(sizeAt, 4) || !section.Has(sizeAt + 4, section.BigU32(sizeAt)))
            return false;
        const unsigned id = section.BigU16(at + 4);
        const size_t size = section.BigU32(sizeAt);
        if ((id == 1006 || id == 1045 || id == 1053) && size > 0)
            return true;
        at = sizeAt + 4 + size + size % 2;
    }
    return false;
}

// The merged image's first extra channel is its transparency where the layer count is negative. A positive count
// makes it a saved channel; so does a name for it in a file without layers, where one without names (DevIL,
// FreeImage) stores the image's alpha there.
bool KeepsTransparency(const ImageBytes& in, const PsdSections& sections)
{
    const int layers = LayerCount(in, sections.layers);
    return layers != 0 ? layers < 0 : !NamesSavedChannels(in, sections.resources);
}

// One row of one channel into the interleaved image; 16-bit samples rounded to 8 bits.
void StoreRow(const unsigned char* row, const PsdHeader& header, int channel, uint32_t y, DecodedImage& image)
{
    unsigned char* out = image.pixels.data() + static_cast<size_t>(y) * image.width * image.channels + channel;
    for (uint32_t x = 0; x < header.width; ++x, out += image.channels)
        *out = header.depth == 8 ? row[x] : RoundToByte(row[2 * x] << 8 | row[2 * x + 1], 16);
}

// The merged image's rows, of the channels that are kept, as the image data section stores them.
struct PsdRows
{
    unsigned compression;
    size_t at;       // the first row, or the table of packed rows' byte counts
    size_t count;    // the kept channels' rows
    size_t table;    // the byte counts' table of every channel's rows
    size_t rowBytes; // a row when unpacked
};

// Every packed row's byte count within the data and enough to fill its row (PackBits takes at least 2 bytes for
// each 128 of a row), so that the pixels are allocated only for data that can hold them.
int CheckPackedRows(const ImageBytes& in, const PsdRows& rows, std::string& reason)
{
    if (!in.Has(rows.at, rows.table))
        return Refuse("PSD data truncated", reason);
    const size_t least = (rows.rowBytes + 127) / 128 * 2;
    size_t total = 0;
    for (size_t r = 0; r < rows.count; ++r)
    {
        const size_t bytes = in.BigU16(rows.at + 2 * r);
        if (bytes < least)
            return Refuse("PSD packed row runs past its byte count", reason);
        total += bytes;
    }
    if (!in.Has(rows.at + rows.table, total))
        return Refuse("PSD data truncated", reason);
    return 0;
}

int FindRows(const ImageBytes& in, const PsdHeader& header, size_t at, int channels, PsdRows& rows,
             std::string& reason)
{
    if (!in.Has(at, 2))
        return Refuse("PSD data truncated", reason);
    rows = {in.BigU16(at), at + 2, static_cast<size_t>(channels) * header.height,
            2 * static_cast<size_t>(header.channels) * header.height,
            static_cast<size_t>(header.width) * header.depth / 8};
    if (rows.compression == 2 || rows.compression == 3)
        return Refuse("PSD ZIP-compressed image data is not supported", reason);
    if (rows.compression > 3)
        return Refuse("PSD compression " + std::to_string(rows.compression) + " unknown", reason);
    if (rows.compression == 1)
        return CheckPackedRows(in, rows, reason);
    if (!in.Has(rows.at, rows.count * rows.rowBytes))
        return Refuse("PSD data truncated", reason);
    return 0;
}

void DecodeRaw(const ImageBytes& in, const PsdHeader& header, const PsdRows& rows, DecodedImage& image)
{
    for (size_t r = 0; r < rows.count; ++r)
        StoreRow(in.data + rows.at + r * rows.rowBytes, header, static_cast<int>(r / header.height),
                 static_cast<uint32_t>(r % header.height), image);
}

// A count byte n below 128 copies the next n + 1 bytes, above 128 repeats the next byte 257 - n times; 128 is
// passed over.
int UnpackRow(RunRow& runs, std::string& reason)
{
    while (!runs.Full())
    {
        unsigned count = 0;
        if (runs.ReadCount(1, count, reason) != 0 || (count < 128 && runs.Copy(count + 1, reason) != 0) ||
            (count > 128 && runs.Repeat(257 - count, reason) != 0))
            return -1;
    }
    return 0;
}

// The rows of each channel in turn, each bounded by its byte count.
int DecodePacked(const ImageBytes& in, const PsdHeader& header, const PsdRows& rows, DecodedImage& image,
                 std::string& reason)
{
    std::vector<unsigned char> row(rows.rowBytes);
    size_t start = rows.at + rows.table;
    for (size_t r = 0; r < rows.count; ++r)
    {
        const size_t end = start + in.BigU16(rows.at + 2 * r);
        RunRow runs({in.data, end}, start, row.data(), rows.rowBytes, 1, "PSD packed row runs past its byte count",
                    "PSD packed row longer than the row");
        if (UnpackRow(runs, reason) != 0)
            return -1;
        StoreRow(row.data(), header, static_cast<int>(r / header.height), static_cast<uint32_t>(r % header.height),
                 image);
        start = end;
    }
    return 0;
}

// Photoshop and GIMP store a merged image with transparency blended over white, DevIL, FreeImage and ImageMagick
// as it is, and no field says which; so the samples tell: over white no colour lies further from white than its
// alpha allows, which also makes every fully transparent pixel white.
bool IsMattedOverWhite(const DecodedImage& image)
{
    const size_t colours = image.channels - 1;
    for (size_t at = 0; at < image.pixels.size(); at += image.channels)
        for (size_t c = 0; c < colours; ++c)
            if (image.pixels[at + c] + image.pixels[at + colours] < 255)
                return false;
    return true;
}

int DecodeRows(const ImageBytes& in, const PsdHeader& header, const PsdRows& rows, DecodedImage& image,
               std::string& reason)
{
    if (rows.compression == 1)
        return DecodePacked(in, header, rows, image, reason);
    DecodeRaw(in, header, rows, image);
    return 0;
}
}

bool IsPsd(const ImageBytes& in)
{
    return in.Starts("8BPS");
}

int DecodePsd(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    PsdHeader header;
    PsdSections sections;
    PsdRows rows;
    unsigned colours = 0;
    if (ReadHeader(in, header, colours, reason) != 0 ||
        CheckImageSize(header.width, header.height, maxSide, reason) != 0 || FindSections(in, sections, reason) != 0)
        return -1;
    const bool alpha = header.channels > colours && KeepsTransparency(in, sections);
    const int channels = static_cast<int>(colours + (alpha ? 1 : 0));
    if (FindRows(in, header, sections.imageData, channels, rows, reason) != 0)
        return -1;
    StartImage(static_cast<int>(header.width), static_cast<int>(header.height), channels, image);
    if (DecodeRows(in, header, rows, image, reason) != 0)
        return -1;
    if (alpha && IsMattedOverWhite(image))
        UnmatteFromWhite(image);
    return 0;
}
