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

// Colour modes by their number; a null name is one we never met.
const char* const kModeNames[] = {"bitmap", "grey",  "indexed-colour", "RGB",     "CMYK",
                                  nullptr,  nullptr, "multichannel",   "duotone", "Lab"};

int Refuse(const std::string& why, std::string& reason)
{
    reason = why;
    return -1;
}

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
        *out = header.depth == 8
                   ? row[x]
                   : static_cast<unsigned char>(((row[2 * x] << 8 | row[2 * x + 1]) * 255u + 32767) / 65535);
}

int DecodeRaw(const ImageBytes& in, size_t at, const PsdHeader& header, size_t rowBytes, DecodedImage& image,
              std::string& reason)
{
    const size_t plane = rowBytes * header.height;
    if (!in.Has(at, plane * image.channels))
        return Refuse("PSD data truncated", reason);
    for (int c = 0; c < image.channels; ++c)
        for (uint32_t y = 0; y < header.height; ++y)
            StoreRow(in.data + at + c * plane + y * rowBytes, header, c, y, image);
    return 0;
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

// PackBits rows after a table of every row's byte count, the rows of each channel in turn; each row bounded by
// its count.
int DecodePacked(const ImageBytes& in, size_t at, const PsdHeader& header, size_t rowBytes, DecodedImage& image,
                 std::string& reason)
{
    const size_t rows = static_cast<size_t>(header.channels) * header.height;
    if (!in.Has(at, 2 * rows))
        return Refuse("PSD data truncated", reason);
    size_t start = at + 2 * rows;
    std::vector<unsigned char> row(rowBytes);
    for (size_t r = 0; r < static_cast<size_t>(image.channels) * header.height; ++r)
    {
        const size_t bytes = in.BigU16(at + 2 * r);
        if (!in.Has(start, bytes))
            return Refuse("PSD data truncated", reason);
        RunRow runs({in.data, start + bytes}, start, row.data(), rowBytes, 1, "PSD packed row runs past its byte count",
                    "PSD packed row longer than the row");
        if (UnpackRow(runs, reason) != 0)
            return -1;
        StoreRow(row.data(), header, static_cast<int>(r / header.height), static_cast<uint32_t>(r % header.height),
                 image);
        start += bytes;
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
    int channels = 0;
    size_t at = 0;
    if (ReadHeader(in, header, channels, reason) != 0 ||
        CheckImageSize(header.width, header.height, maxSide, reason) != 0 || FindImageData(in, at, reason) != 0)
        return -1;
    if (!in.Has(at, 2))
        return Refuse("PSD data truncated", reason);
    const unsigned compression = in.BigU16(at);
    if (compression == 2 || compression == 3)
        return Refuse("PSD ZIP-compressed image data is not supported", reason);
    if (compression > 3)
        return Refuse("PSD compression " + std::to_string(compression) + " unknown", reason);
    StartImage(static_cast<int>(header.width), static_cast<int>(header.height), channels, image);
    const size_t rowBytes = static_cast<size_t>(header.width) * header.depth / 8;
    return compression == 0 ? DecodeRaw(in, at + 2, header, rowBytes, image, reason)
                            : DecodePacked(in, at + 2, header, rowBytes, image, reason);
}
