#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageFixture.h"
#include "TestSupport.h"

namespace
{
// A PKM file: "PKM ", the version, then big-endian format, padded sides and the picture's sides.
std::string Pkm(const char* version, unsigned format, unsigned paddedWidth, unsigned paddedHeight, unsigned width,
                unsigned height, const std::string& blocks)
{
    std::string file = std::string("PKM ") + version;
    for (unsigned field : {format, paddedWidth, paddedHeight, width, height})
        file += test::BigEndian(field, 2);
    return file + blocks;
}

TEST(PkmDecoderTest, MatchesEtc1toolsOwnDecodeExactly)
{
    // ETC1 decoding is integer arithmetic with one answer, so the reference tool's decode is matched exactly; the
    // 5 x 3 picture keeps the part of its 8 x 4 blocks inside it. Against the source, only the encoding's loss
    // (mean errors of 2.4 and, on an edge-heavy crop, 8.7): a flipped or shifted decode would be far off.
    const struct
    {
        const char* name;
        const char* source;
        double mean;
    } cases[] = {{"picture", "picture.png", 3}, {"crop5x3", "pkm/crop5x3.png", 9}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const DecodedImage image = test::DecodeFixtureImage(std::string("pkm/") + c.name + ".pkm");
        const DecodedImage reference = test::DecodeFixtureImage(std::string("pkm/") + c.name + "-etc1tool.png");
        EXPECT_EQ(test::CompareImages(image, reference).largest, 0);
        EXPECT_LT(test::CompareImages(image, test::DecodeFixtureImage(c.source)).mean, c.mean);
    }
}

// A single-block 4 x 4 file, RGB.
DecodedImage DecodeBlock(const std::string& block)
{
    const DecodedImage image = test::DecodeOrFail(Pkm("10", 0, 4, 4, 4, 4, block));
    EXPECT_EQ(image.channels, 3);
    return image;
}

TEST(PkmDecoderTest, BlocksDecodeByTheirLayout)
{
    // Individual: 4-bit bases (0x8, 0x4, 0x0) left and (0x2, 0x4, 0xF) right, rows 0 ({2, 8}) and 7 ({47, 183}),
    // every index 0 (add the smaller): the right half's blue clamps.
    const DecodedImage sideBySide = DecodeBlock(test::Bytes({0x82, 0x44, 0x0F, 0x1C, 0, 0, 0, 0}));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(test::PixelAt(sideBySide, x, y),
                      (x < 2 ? std::vector<int>{138, 70, 2} : std::vector<int>{81, 115, 255}))
                << x << ", " << y;
    // Differential and flipped: 5-bit bases (10, 31, 0) and steps (-2, 0, +3) give (82, 255, 0) above and
    // (66, 255, 24) below; rows 1 ({5, 17}) and 2 ({9, 29}); every index 1 (add the larger).
    const DecodedImage stacked = DecodeBlock(test::Bytes({0x56, 0xF8, 0x03, 0x2B, 0, 0, 0xFF, 0xFF}));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(test::PixelAt(stacked, x, y),
                      (y < 2 ? std::vector<int>{99, 255, 17} : std::vector<int>{95, 255, 53}))
                << x << ", " << y;
}

TEST(PkmDecoderTest, PixelIndicesRunDownTheColumns)
{
    // One grey (0x88) in both halves, row 0 ({2, 8}). Bit 4 is x 1, y 0: in the lower half word it sets the index's
    // low bit (index 1, +8); bit 2 is x 0, y 2: in the upper half word it sets the high bit (index 2, -2).
    const DecodedImage pixels = DecodeBlock(test::Bytes({0x88, 0x88, 0x88, 0x00, 0x00, 0x04, 0x00, 0x10}));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const int expected = x == 1 && y == 0 ? 144 : x == 0 && y == 2 ? 134 : 138;
            EXPECT_EQ(test::PixelAt(pixels, x, y), std::vector<int>(3, expected)) << x << ", " << y;
        }
}

TEST(PkmDecoderTest, RefusesWhatItCannotRead)
{
    const std::string block(8, '\0');
    const struct
    {
        std::string file;
        const char* reason;
    } cases[] = {
        {"PKM 10\0\0", "PKM header truncated"},
        {Pkm("30", 0, 4, 4, 4, 4, block), "unknown PKM version"},
        // Version 2.0's other formats, which no tool at hand writes.
        {Pkm("20", 1, 4, 4, 4, 4, block), "PKM ETC2 RGB images are not supported"},
        {Pkm("20", 3, 4, 4, 4, 4, block), "PKM ETC2 RGBA images are not supported"},
        {Pkm("20", 4, 4, 4, 4, 4, block), "PKM ETC2 RGB with punch-through alpha images are not supported"},
        {Pkm("20", 6, 4, 4, 4, 4, block), "PKM EAC RG11 images are not supported"},
        {Pkm("20", 9, 4, 4, 4, 4, block), "unknown PKM format 9"},
        // Padded sides must be the picture's rounded up to whole blocks.
        {Pkm("10", 0, 4, 4, 5, 3, block + block), "PKM padded sides do not match the picture's sides"},
        {Pkm("10", 0, 8, 4, 4, 4, block + block), "PKM padded sides do not match the picture's sides"},
        {Pkm("10", 0, 0, 4, 0, 4, block), "image of 0 x 4 pixels holds none"},
        {Pkm("10", 0, 65536 - 4, 4, 65535 - 4, 4, block), "image larger than the largest texture OpenGL supports"},
        // 8 x 8 needs four blocks.
        {Pkm("10", 0, 8, 8, 8, 8, block + block + block), "PKM data truncated"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(test::RefusalReason(c.file), c.reason);
    }
}
} // namespace
