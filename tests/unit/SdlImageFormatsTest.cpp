// QOI and TIFF, which SDL2_image decodes once their headers have passed the checks of our own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageFixture.h"
#include "TestSupport.h"

namespace
{
std::string Sdl(const std::string& name)
{
    return "sdl/" + name;
}

// A 2 x 1 RGB TIFF, uncompressed, whose one strip (red, then blue) follows the directory; the width as given.
std::string TwoPixelTiff(uint32_t width = 2)
{
    const uint32_t strip = 8 + 2 + 9 * 12 + 4;
    const uint32_t entries[][3] = {{256, 4, width}, {257, 3, 1}, {258, 3, 8},     {259, 3, 1}, {262, 3, 2},
                                   {273, 4, strip}, {277, 3, 3}, {278, 3, 1}, {279, 4, 6}};
    std::string file = "II*" + test::LittleEndian(0, 1) + test::LittleEndian(8, 4) + test::LittleEndian(9, 2);
    for (const auto& entry : entries)
        file += test::LittleEndian(entry[0], 2) + test::LittleEndian(entry[1], 2) + test::LittleEndian(1, 4) +
                test::LittleEndian(entry[2], 4);
    return file + test::LittleEndian(0, 4) + std::string("\xff\0\0\0\0\xff", 6);
}
}

TEST(SdlImageFormats, DecodeToTheSourcePicturesPixelsInTheirOwnChannels)
{
    struct Case
    {
        const char* file;
        const char* reference;
        int largest; // the largest difference allowed in any sample
    };
    const Case cases[] = {
        {"picture.qoi", "picture.png", 0},
        {"picture-alpha.qoi", "picture-alpha.png", 0},
        {"small-5x3.qoi", "sdl/small-5x3.png", 0},
        {"small-alpha-5x3.qoi", "sdl/small-alpha-5x3.png", 0},
        {"picture.tif", "picture.png", 0},
        // libtiff multiplies the colour by an unassociated alpha before it hands it out; divided out again, a sample
        // comes back within 255 / (2 x alpha) steps, and this picture's alpha is 32 at its least.
        {"picture-alpha.tif", "picture-alpha.png", 4},
        {"picture-grey.tif", "picture-grey.png", 0},
        {"small-5x3.tif", "sdl/small-5x3.png", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const DecodedImage image = test::DecodeFixtureImage(Sdl(c.file));
        const DecodedImage reference = test::DecodeFixtureImage(c.reference);
        EXPECT_LE(test::CompareImages(image, reference).largest, c.largest);
    }
}

TEST(SdlImageFormats, TiffStripAfterItsDirectory)
{
    const DecodedImage image = test::DecodeOrFail(TwoPixelTiff());
    EXPECT_EQ(image.channels, 3);
    EXPECT_EQ(image.pixels, (std::vector<unsigned char>{255, 0, 0, 0, 0, 255}));
}

TEST(SdlImageFormats, RefuseHeadersThatClaimTooMuchOrTooLittle)
{
    const std::string qoi = test::ReadFile(test::Fixture("images", Sdl("picture.qoi")));
    const std::string tif = test::ReadFile(test::Fixture("images", Sdl("small-5x3.tif")));
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string reason;
    };
    std::string qoiChannels = qoi, qoiWide = qoi, qoiEmpty = qoi;
    qoiChannels[12] = 5;
    qoiWide.replace(4, 4, test::BigEndian(0x80000000u, 4));
    qoiEmpty.replace(8, 4, test::BigEndian(0, 4));
    const Case cases[] = {
        {"QOI header cut", qoi.substr(0, 10), "QOI header truncated"},
        {"QOI channels", qoiChannels, "QOI header gives 5 channels"},
        {"QOI of 2^31 columns", qoiWide, "image larger than the largest texture OpenGL supports"},
        {"QOI of no rows", qoiEmpty, "image of 128 x 0 pixels holds none"},
        // The library's own decoder would repeat the last pixel over the missing ones.
        {"QOI chunks cut", qoi.substr(0, qoi.size() / 2), "QOI data truncated"},
        {"QOI end marker cut", qoi.substr(0, qoi.size() - 1), "QOI data truncated"},
        {"TIFF directory cut", tif.substr(0, 9), "TIFF directory truncated"},
        // Without its strip libtiff would make the rows up.
        {"TIFF strip cut", TwoPixelTiff().substr(0, TwoPixelTiff().size() - 3), "TIFF data truncated"},
        {"TIFF of no columns", TwoPixelTiff(0), "image of 0 x 1 pixels holds none"},
        {"TIFF of 2^31 columns", TwoPixelTiff(0x80000000u), "image larger than the largest texture OpenGL supports"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test::RefusalReason(c.bytes), c.reason);
    }
}

// Files cut anywhere past their headers fail with the library's reason, never with made-up rows.
TEST(SdlImageFormats, RefuseFilesCutShort)
{
    for (const char* file : {"picture.qoi", "picture.tif", "picture-alpha.tif"})
    {
        const std::string whole = test::ReadFile(test::Fixture("images", Sdl(file)));
        for (size_t cut : {size_t{1}, whole.size() / 3, whole.size() * 2 / 3})
        {
            SCOPED_TRACE(std::string(file) + " less " + std::to_string(cut) + " bytes");
            EXPECT_FALSE(test::RefusalReason(whole.substr(0, whole.size() - cut)).empty());
        }
    }
}
