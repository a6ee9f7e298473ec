// QOI, which SDL2_image decodes once its header has passed the checks of our own.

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
}

TEST(QoiDecoder, DecodeToTheSourcePicturesPixelsInTheirOwnChannels)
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
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const DecodedImage image = test::DecodeFixtureImage(Sdl(c.file));
        const DecodedImage reference = test::DecodeFixtureImage(c.reference);
        EXPECT_LE(test::CompareImages(image, reference).largest, c.largest);
    }
}

TEST(QoiDecoder, RefuseHeadersThatClaimTooMuchOrTooLittle)
{
    const std::string qoi = test::ReadFile(test::Fixture("images", Sdl("picture.qoi")));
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
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test::RefusalReason(c.bytes), c.reason);
    }
}

// Files cut anywhere past their headers fail with the library's reason, never with made-up rows.
TEST(QoiDecoder, RefuseFilesCutShort)
{
    for (const char* file : {"picture.qoi"})
    {
        const std::string whole = test::ReadFile(test::Fixture("images", Sdl(file)));
        for (size_t cut : {size_t{1}, whole.size() / 3, whole.size() * 2 / 3})
        {
            SCOPED_TRACE(std::string(file) + " less " + std::to_string(cut) + " bytes");
            EXPECT_FALSE(test::RefusalReason(whole.substr(0, whole.size() - cut)).empty());
        }
    }
}
