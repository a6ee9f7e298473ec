#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageFixture.h"
#include "TestSupport.h"

namespace
{
// A BMP with a 40-byte info header: bottom row first, the palette's entries blue, green, red, 0.
std::string Bmp(int width, int height, int bits, int compression, const std::string& palette,
                const std::string& pixels)
{
    const size_t offset = 14 + 40 + palette.size();
    return "BM" + test::LittleEndian(offset + pixels.size(), 4) + test::LittleEndian(0, 4) +
           test::LittleEndian(offset, 4) + test::LittleEndian(40, 4) + test::LittleEndian(width, 4) +
           test::LittleEndian(height, 4) + test::LittleEndian(1, 2) + test::LittleEndian(bits, 2) +
           test::LittleEndian(compression, 4) + test::LittleEndian(pixels.size(), 4) + test::LittleEndian(2835, 4) +
           test::LittleEndian(2835, 4) + test::LittleEndian(palette.size() / 4, 4) + test::LittleEndian(0, 4) +
           palette + pixels;
}

// Entry 0 red, entry 1 blue.
const std::string kPalette = test::Bytes({0, 0, 255, 0, 255, 0, 0, 0});

// 3 x 2 in run-length packets of 8 bits: the bottom row a run of 2 reds and one blue, the top row 3 blues.
std::string Rle8(int width, int height)
{
    return Bmp(width, height, 8, 1, kPalette, test::Bytes({2, 0, 1, 1, 0, 0, 3, 1, 0, 1}));
}
}

TEST(BmpDecoderTest, DecodesRowsAndRunsThatFillThePicture)
{
    test::ExpectPixels(test::DecodeOrFail(Rle8(3, 2)), 3, 2, 3,
                       {0, 0, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 0, 255});
    // 24-bit rows of 3 pixels, 9 bytes padded to 12.
    const std::string rows = test::Bytes({0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}) +
                             test::Bytes({255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0});
    test::ExpectPixels(test::DecodeOrFail(Bmp(3, 2, 24, 0, "", rows)), 3, 2, 3,
                       {255, 255, 255, 0, 0, 0, 128, 128, 128, 255, 0, 0, 0, 255, 0, 0, 0, 255});
}

// Refused before the picture is allocated: the data is shorter than the least its rows take.
TEST(BmpDecoderTest, RefusesPixelDataShorterThanItsPictureTakes)
{
    const std::string rows(24, '\0');
    struct Case
    {
        const char* name;
        std::string file;
        const char* reason;
    };
    const Case cases[] = {
        {"16384 x 16384 of no pixels", test::ReadFile(test::Fixture("images", "memory/bmp-header-only.bmp")),
         "BMP data truncated"},
        {"the last row's padding missing", Bmp(3, 2, 24, 0, "", rows.substr(0, 21)), "BMP data truncated"},
        {"32-bit rows, one fewer", Bmp(3, 2, 32, 0, "", rows.substr(0, 12)), "BMP data truncated"},
        // 16384 rows of 16384 take at least 65 runs of 2 bytes each.
        {"runs of 3 x 2 for 16384 x 16384", Rle8(16384, 16384),
         "BMP run-length data shorter than a run for every 255 pixels"},
        {"a 4-bit run-length picture left to its end code", Bmp(256, 1, 4, 2, kPalette, test::Bytes({0, 1})),
         "BMP run-length data shorter than a run for every 255 pixels"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::RefusalReason(c.file), c.reason);
    }
}
