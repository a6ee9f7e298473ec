// Softimage PIC files built here from the layout, since no packaged tool writes one, out of the test pictures'
// pixels in each packing; and damaged ones.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ImageFixture.h"
#include "TestSupport.h"

namespace
{
enum Packing
{
    kRaw = 0,
    kPure = 1,
    kMixed = 2,
};

constexpr unsigned kRgb = 0xE0;
constexpr unsigned kAlpha = 0x10;

struct PicPacket
{
    unsigned type;
    unsigned mask;
    unsigned bits = 8;
};

std::string Byte(unsigned value)
{
    return std::string(1, static_cast<char>(value));
}

// Magic, version 3.71, comment, "PICT", sides, ratio 1.0, full frame; then the packets, each chained to the next.
std::string PicHeader(unsigned width, unsigned height, const std::vector<PicPacket>& packets)
{
    std::string header = "\x53\x80\xF6\x34\x40\x6D\x70\xA4" + std::string(80, '\0') + "PICT" +
                         test::BigEndian(width, 2) + test::BigEndian(height, 2) + "\x3F\x80" + test::BigEndian(0, 2) +
                         test::BigEndian(3, 2) + test::BigEndian(0, 2);
    for (size_t i = 0; i < packets.size(); ++i)
        header += Byte(i + 1 < packets.size()) + Byte(packets[i].bits) + Byte(packets[i].type) + Byte(packets[i].mask);
    return header;
}

// Runs of equal pixels in a packet's row from `at` on, at most `most` long.
size_t RunAt(const std::string& row, size_t size, size_t at, size_t most)
{
    size_t run = 1;
    while (at + run * size < row.size() && run < most && row.compare(at + run * size, size, row, at, size) == 0)
        ++run;
    return run;
}

// One packet's row of pixels of `size` bytes; mixed runs repeat by the 16-bit count when `longRuns`.
std::string PackRow(const std::string& row, size_t size, unsigned type, bool longRuns)
{
    if (type == kRaw)
        return row;
    std::string packed;
    for (size_t at = 0; at < row.size();)
    {
        const size_t run = RunAt(row, size, at, type == kPure ? 255 : 65535);
        if (type == kPure || run > 1)
        {
            const std::string count = type == kPure           ? Byte(run)
                                      : longRuns || run > 128 ? Byte(128) + test::BigEndian(run, 2)
                                                              : Byte(run + 127);
            packed += count + row.substr(at, size);
            at += run * size;
            continue;
        }
        size_t copies = 1;
        while (at + copies * size < row.size() && copies < 128 && RunAt(row, size, at + copies * size, 2) == 1)
            ++copies;
        packed += Byte(copies - 1) + row.substr(at, copies * size);
        at += copies * size;
    }
    return packed;
}

std::string BuildPic(const DecodedImage& source, const std::vector<PicPacket>& packets, bool longRuns = false)
{
    std::string pic = PicHeader(source.width, source.height, packets);
    for (int y = 0; y < source.height; ++y)
        for (const PicPacket& packet : packets)
        {
            std::vector<int> channels;
            for (int c = 0; c < 4; ++c)
                if ((packet.mask & 0x80 >> c) != 0)
                    channels.push_back(c);
            std::string row;
            for (int x = 0; x < source.width; ++x)
                for (int c : channels)
                    row += static_cast<char>(source.pixels[(y * source.width + x) * source.channels + c]);
            pic += PackRow(row, channels.size(), packet.type, longRuns);
        }
    return pic;
}

struct RoundTrip
{
    const char* what;
    const char* source;
    std::vector<PicPacket> packets;
    bool longRuns;
};

const RoundTrip kRoundTrips[] = {
    {"uncompressed", "picture.png", {{kRaw, kRgb}}, false},
    {"pure runs", "picture.png", {{kPure, kRgb}}, false},
    {"mixed runs", "picture.png", {{kMixed, kRgb}}, false},
    {"mixed runs with 16-bit counts", "picture-alpha.png", {{kMixed, kRgb | kAlpha}}, true},
    {"alpha in a packet of its own", "picture-alpha.png", {{kMixed, kRgb}, {kPure, kAlpha}}, false},
    {"a packet a channel, out of order", "picture-alpha.png", {{kPure, kAlpha}, {kMixed, 0x60}, {kRaw, 0x80}}, false},
};

TEST(PicDecoder, DecodesEveryPackingExactly)
{
    for (const RoundTrip& c : kRoundTrips)
    {
        SCOPED_TRACE(c.what);
        const DecodedImage source = test::DecodeFixtureImage(c.source);
        const DecodedImage image = test::DecodeOrFail(BuildPic(source, c.packets, c.longRuns));
        EXPECT_EQ(test::CompareImages(image, source).largest, 0);
    }
}

struct DamagedCase
{
    const char* what;
    std::string bytes;
    const char* reason;
};

std::string Rows(unsigned width, unsigned height, const std::vector<PicPacket>& packets, const std::string& rows)
{
    return PicHeader(width, height, packets) + rows;
}

TEST(PicDecoder, RefusesDamagedAndUnsupportedFiles)
{
    const std::string picture = BuildPic(test::DecodeFixtureImage("picture.png"), {{kMixed, kRgb}});
    const std::vector<PicPacket> mixed = {{kMixed, kRgb}};
    const std::vector<PicPacket> pure = {{kPure, kRgb}};
    const DamagedCase cases[] = {
        {"header cut", picture.substr(0, 100), "PIC data truncated"},
        {"packets cut", Rows(1, 1, {{kRaw, 0x80}, {kRaw, 0x60}}, "").substr(0, 110), "PIC data truncated"},
        {"rows cut", picture.substr(0, picture.size() - 1), "PIC data truncated"},
        {"raw row cut", Rows(2, 1, {{kRaw, kRgb}}, "abcde"), "PIC data truncated"},
        {"width 0", Rows(0, 1, mixed, ""), "image of 0 x 1 pixels holds none"},
        {"height 0", Rows(1, 0, mixed, ""), "image of 1 x 0 pixels holds none"},
        {"width 65535", Rows(65535, 1, mixed, ""), "image larger than the largest texture OpenGL supports"},
        {"16-bit channels", Rows(1, 1, {{kRaw, kRgb, 16}}, "abc"), "PIC channels of 16 bits are not supported"},
        {"packet type 3", Rows(1, 1, {{3, kRgb}}, "abc"), "PIC packet type 3 unknown"},
        {"no channels", Rows(1, 1, {{kRaw, kRgb}, {kRaw, 0}}, "abc"), "PIC packet channel mask 0 absurd"},
        {"unknown channel", Rows(1, 1, {{kRaw, kRgb | 0x08}}, "abc"), "PIC packet channel mask 232 absurd"},
        {"channel twice", Rows(1, 1, {{kRaw, kRgb}, {kRaw, 0x40}}, "abcd"), "PIC channel in two packets"},
        {"9 packets", Rows(1, 1, std::vector<PicPacket>(9, {kRaw, kRgb}), ""), "PIC has more than 8 channel packets"},
        {"no blue", Rows(1, 1, {{kRaw, 0xC0}, {kRaw, kAlpha}}, "abc"), "PIC image without red, green and blue"},
        {"pure run of 0", Rows(2, 1, pure, Byte(0) + "abc" + Byte(2) + "abc"), "PIC run of no pixels"},
        {"pure run past the row", Rows(2, 2, pure, Byte(3) + "abc" + Byte(1) + "abc"),
         "PIC run passes the end of its row"},
        {"mixed copy past the row", Rows(2, 1, mixed, Byte(2) + "abcdefghi"), "PIC run passes the end of its row"},
        {"mixed repeat past the row", Rows(2, 1, mixed, Byte(0x82) + "abc"), "PIC run passes the end of its row"},
        {"16-bit repeat past the row", Rows(2, 1, mixed, Byte(0x80) + test::BigEndian(3, 2) + "abc"),
         "PIC run passes the end of its row"},
        {"16-bit repeat of 0", Rows(2, 1, mixed, Byte(0x80) + test::BigEndian(0, 2) + "abc"), "PIC run of no pixels"},
        {"16-bit count cut", Rows(2, 1, mixed, Byte(0x80) + Byte(0)), "PIC data truncated"},
        {"run's pixel cut", Rows(2, 1, mixed, Byte(0x81) + "ab"), "PIC data truncated"},
    };
    for (const DamagedCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test::RefusalReason(c.bytes), c.reason);
    }
}

// The fuzz corpus's PIC files are what the builder makes of these pictures.
TEST(PicDecoder, FuzzCorpusFilesComeFromTheBuilder)
{
    const DecodedImage picture = test::Crop(test::DecodeFixtureImage("picture.png"), 0, 8, 16, 16);
    const DecodedImage alpha = test::Crop(test::DecodeFixtureImage("picture-alpha.png"), 56, 0, 16, 16);
    // A first row of one run, then a run of 128 in a row of 16.
    const std::string runPastRow = PicHeader(16, 16, {{kMixed, kRgb}}) + Byte(0x8F) + "abc" + Byte(0xFF) + "abc";
    const std::pair<const char*, std::string> files[] = {
        {"pic-raw.pic", BuildPic(picture, {{kRaw, kRgb}})},
        {"pic-mixed-alpha.pic", BuildPic(alpha, {{kMixed, kRgb}, {kPure, kAlpha}})},
        {"pic-run-past-row.pic", runPastRow},
    };
    for (const auto& file : files)
        EXPECT_EQ(test::ReadFile(std::string(OMBRELUX_SOURCE_DIR "/tests/fuzz/corpus/ImageTexture/") + file.first),
                  file.second)
            << file.first;
}
}
