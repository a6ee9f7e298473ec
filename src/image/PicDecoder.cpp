#include "PicDecoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "RunLength.h"

namespace
{
constexpr uint32_t kMagic = 0x5380F634;
constexpr size_t kHeaderSize = 104;
constexpr size_t kMostPackets = 8;
constexpr unsigned kAlpha = 0x10;

enum PacketType
{
    kRaw = 0,
    kPureRuns = 1,
    kMixedRuns = 2,
};

// A packet carries some of the channels, each row of them stored in its own way.
struct PicPacket
{
    unsigned type;
    int count;
    int offsets[4]; // where each of its channels goes in an output pixel
};

// The packet's channels in the order they are stored: red, green, blue, alpha.
int ReadPacket(const ImageBytes& in, size_t at, unsigned& seen, PicPacket& packet, std::string& reason)
{
    const unsigned bits = in.data[at + 1];
    const unsigned mask = in.data[at + 3];
    packet.type = in.data[at + 2];
    if (bits != 8)
        return Refuse("PIC channels of " + std::to_string(bits) + " bits are not supported", reason);
    if (packet.type > kMixedRuns)
        return Refuse("PIC packet type " + std::to_string(packet.type) + " unknown", reason);
    if (mask == 0 || (mask & 0x0F) != 0)
        return Refuse("PIC packet channel mask " + std::to_string(mask) + " absurd", reason);
    if ((mask & seen) != 0)
        return Refuse("PIC channel in two packets", reason);
    seen |= mask;
    packet.count = 0;
    for (int c = 0; c < 4; ++c)
        if ((mask & 0x80 >> c) != 0)
            packet.offsets[packet.count++] = c;
    return 0;
}

// The chain's length: packets follow one another while their first byte says one more comes.
int CountPackets(const ImageBytes& in, size_t& count, std::string& reason)
{
    for (count = 1;; ++count)
    {
        const size_t at = kHeaderSize + 4 * (count - 1);
        if (!in.Has(at, 4))
            return Refuse("PIC data truncated", reason);
        if (in.data[at] == 0)
            return 0;
        if (count == kMostPackets)
            return Refuse("PIC has more than " + std::to_string(kMostPackets) + " channel packets", reason);
    }
}

// The chained packets, and the channels they carry together.
int ReadPackets(const ImageBytes& in, std::vector<PicPacket>& packets, unsigned& seen, std::string& reason)
{
    size_t count = 0;
    if (CountPackets(in, count, reason) != 0)
        return -1;
    packets.resize(count);
    for (size_t i = 0; i < count; ++i)
        if (ReadPacket(in, kHeaderSize + 4 * i, seen, packets[i], reason) != 0)
            return -1;
    if ((seen & 0xE0) != 0xE0)
        return Refuse("PIC image without red, green and blue", reason);
    return 0;
}

// One run of a packet's row: pure runs are all repeats; a mixed run's count byte tells a copy from a repeat, and
// 128 puts a 16-bit count before the repeated pixel.
int ReadRun(const PicPacket& packet, RunRow& runs, std::string& reason)
{
    unsigned count = 0;
    if (runs.ReadCount(1, count, reason) != 0)
        return -1;
    if (packet.type == kMixedRuns)
    {
        if (count < 128)
            return runs.Copy(count + 1, reason);
        if (count > 128)
            return runs.Repeat(count - 127, reason);
        if (runs.ReadCount(2, count, reason) != 0)
            return -1;
    }
    if (count == 0)
        return Refuse("PIC run of no pixels", reason);
    return runs.Repeat(count, reason);
}

int ReadPacketRow(const PicPacket& packet, RunRow& runs, std::string& reason)
{
    if (packet.type == kRaw)
        return runs.Copy(runs.Left(), reason);
    while (!runs.Full())
        if (ReadRun(packet, runs, reason) != 0)
            return -1;
    return 0;
}

void StoreRow(const unsigned char* row, const PicPacket& packet, int y, DecodedImage& image)
{
    unsigned char* out = image.pixels.data() + static_cast<size_t>(y) * image.width * image.channels;
    for (int x = 0; x < image.width; ++x, out += image.channels)
        for (int c = 0; c < packet.count; ++c)
            out[packet.offsets[c]] = *row++;
}

// The fewest bytes a row of the packet can take: a pure run holds up to 255 pixels, a mixed one 128, or a whole row
// behind a 16-bit count.
size_t LeastRowBytes(const PicPacket& packet, size_t width)
{
    const size_t pixel = packet.count;
    if (packet.type == kRaw)
        return width * pixel;
    if (packet.type == kPureRuns)
        return (width + 254) / 255 * (1 + pixel);
    return std::min((width + 127) / 128 * (1 + pixel), 3 + pixel);
}

// Data too short for the picture is refused before its pixels are allocated.
int CheckRowData(const ImageBytes& in, const std::vector<PicPacket>& packets, size_t width, size_t height,
                 std::string& reason)
{
    size_t row = 0;
    for (const PicPacket& packet : packets)
        row += LeastRowBytes(packet, width);
    if (!in.Has(kHeaderSize + 4 * packets.size(), row * height))
        return Refuse("PIC data truncated", reason);
    return 0;
}

int ReadRows(const ImageBytes& in, size_t at, const std::vector<PicPacket>& packets, DecodedImage& image,
             std::string& reason)
{
    std::vector<unsigned char> row(static_cast<size_t>(image.width) * 4);
    for (int y = 0; y < image.height; ++y)
        for (const PicPacket& packet : packets)
        {
            RunRow runs(in, at, row.data(), image.width, packet.count, "PIC data truncated",
                        "PIC run passes the end of its row");
            if (ReadPacketRow(packet, runs, reason) != 0)
                return -1;
            StoreRow(row.data(), packet, y, image);
            at = runs.At();
        }
    return 0;
}
}

bool IsPic(const ImageBytes& in)
{
    return in.Has(0, 92) && in.BigU32(0) == kMagic && std::memcmp(in.data + 88, "PICT", 4) == 0;
}

int DecodePic(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    std::vector<PicPacket> packets;
    unsigned seen = 0;
    if (!in.Has(0, kHeaderSize))
        return Refuse("PIC data truncated", reason);
    if (CheckImageSize(in.BigU16(92), in.BigU16(94), maxSide, reason) != 0 ||
        ReadPackets(in, packets, seen, reason) != 0 ||
        CheckRowData(in, packets, in.BigU16(92), in.BigU16(94), reason) != 0)
        return -1;
    StartImage(in.BigU16(92), in.BigU16(94), (seen & kAlpha) != 0 ? 4 : 3, image);
    return ReadRows(in, kHeaderSize + 4 * packets.size(), packets, image, reason);
}
