#include "PsdDecoder.h"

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

// The output's channel count for the file's mode: grey or RGB, alpha when the file has a channel more.
int CheckMode(const PsdHeader& header, int& channels, std::string& reason)
{
    const unsigned modes = sizeof kModeNames / sizeof kModeNames[0];
    if (header.mode >= modes || kModeNames[header.mode] == nullptr)
        return Refuse("PSD colour mode " + std::to_string(header.mode) + " unknown", reason);
    if (header.mode != 1 && header.mode != 3)
        return Refuse(std::string("PSD ") + kModeNames[header.mode] + " images are not supported", reason);
    const unsigned colours = header.mode == 1 ? 1 : 3;
    if (header.channels < colours)
        return Refuse("PSD " + std::string(kModeNames[header.mode]) + " image of " + std::to_string(header.channels) +
                          " channels",
                      reason);
    channels = static_cast<int>(colours + (header.channels > colours ? 1 : 0));
    return 0;
}

int ReadHeader(const ImageBytes& in, PsdHeader& header, int& channels, std::string& reason)
{
    if (!in.Has(0, kHeaderSize))
        return Refuse("PSD data truncated", reason);
    if (CheckVersion(in, reason) != 0)
        return -1;
    header = {in.BigU16(12), in.BigU32(14), in.BigU32(18), in.BigU16(22), in.BigU16(24)};
    if (header.channels == 0 || header.channels > kMostChannels)
        return Refuse("PSD channel count " + std::to_string(header.channels) + " absurd", reason);
    if (CheckMode(header, channels, reason) != 0)
        return -1;
    if (header.depth == 1 || header.depth == 32)
        return Refuse("PSD " + std::to_string(header.depth) + "-bit images are not supported", reason);
    if (header.depth != 8 && header.depth != 16)
        return Refuse("PSD depth of " + std::to_string(header.depth) + " bits absurd", reason);
    return 0;
}

// Passes over the colour mode data, the image resources and the layers, each behind its 32-bit length.
int FindImageData(const ImageBytes& in, size_t& at, std::string& reason)
{
    at = kHeaderSize;
    for (int section = 0; section < 3; ++section)
    {
        if (!in.Has(at, 4) || !in.Has(at + 4, in.BigU32(at)))
            return Refuse("PSD data truncated", reason);
        at += 4 + static_cast<size_t>(in.BigU32(at));
    }
    return 0;
}

// One row of one channel into the interleaved image; 16-bit samples rounded to 8 bits.
void StoreRow(const unsigned char* row, const PsdHeader& header, int channel, uint32_t y, DecodedImage& image)
{
    unsigned char* out = image.pixels.data() + static_cast<size_t>(y) * image.width * image.channels + channel;
    for (uint32_t x = 0; x < header.width; ++x, out += image.channels)
        *out = header.depth == 8 ? row[x] : NarrowToByte(row[2 * x] << 8 | row[2 * x + 1]);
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

int FindRows(const ImageBytes& in, const PsdHeader& header, int channels, PsdRows& rows, std::string& reason)
{
    size_t at = 0;
    if (FindImageData(in, at, reason) != 0)
        return -1;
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
}

bool IsPsd(const ImageBytes& in)
{
    return in.Starts("8BPS");
}

int DecodePsd(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    PsdHeader header;
    PsdRows rows;
    int channels = 0;
    if (ReadHeader(in, header, channels, reason) != 0 ||
        CheckImageSize(header.width, header.height, maxSide, reason) != 0 ||
        FindRows(in, header, channels, rows, reason) != 0)
        return -1;
    StartImage(static_cast<int>(header.width), static_cast<int>(header.height), channels, image);
    if (rows.compression == 1)
        return DecodePacked(in, header, rows, image, reason);
    DecodeRaw(in, header, rows, image);
    return 0;
}
