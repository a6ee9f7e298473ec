#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageFixture.h"
#include "TestSupport.h"

namespace
{
std::string MemoryFile(const std::string& name)
{
    return test::ReadFile(test::Fixture("images", "memory/" + name));
}

// The file with its frame's sides (a baseline or progressive start of frame) set to these.
std::string WithSides(std::string file, int width, int height)
{
    for (size_t at = 2; at + 9 <= file.size();)
    {
        const unsigned marker = static_cast<unsigned char>(file[at + 1]);
        if (marker == 0xC0 || marker == 0xC2)
        {
            file.replace(at + 5, 4, test::BigEndian(height, 2) + test::BigEndian(width, 2));
            return file;
        }
        at += 2 + (static_cast<unsigned char>(file[at + 2]) << 8 | static_cast<unsigned char>(file[at + 3]));
    }
    ADD_FAILURE() << "no start of frame";
    return file;
}
}

// Flat grey 1024 x 1024 pictures from Pillow: 16384 blocks, in the optimised baseline file each a 1-bit DC code and
// a 1-bit end of block, 4096 bytes of scan: as little as a baseline scan of that many blocks can take. Grey 128 is
// a DC of 0, so the picture comes back exactly.
TEST(JpegDecoderTest, DecodesPicturesOfTheLeastDataTheirBlocksTake)
{
    for (const char* name : {"jpeg-flat-1024-optimized.jpg", "jpeg-flat-1024-progressive.jpg"})
    {
        SCOPED_TRACE(name);
        test::ExpectPixels(test::DecodeOrFail(MemoryFile(name)), 1024, 1024, 1,
                           std::vector<unsigned char>(1024 * 1024, 128));
    }
}

// Refused before the picture is allocated: the scan's data is shorter than its blocks take.
TEST(JpegDecoderTest, RefusesScanDataShorterThanItsBlocksTake)
{
    // The baseline start of frame made arithmetic.
    std::string arithmetic = MemoryFile("jpeg-cut-after-scan-header.jpg");
    arithmetic[arithmetic.find("\xFF\xC0") + 1] = '\xC9';
    struct Case
    {
        const char* name;
        std::string file;
        const char* reason;
    };
    const Case cases[] = {
        {"16384 x 16384 cut after its scan header", MemoryFile("jpeg-cut-after-scan-header.jpg"),
         "JPEG data truncated"},
        {"progressive 16384 x 16384 cut after its scan header",
         MemoryFile("jpeg-progressive-cut-after-scan-header.jpg"), "JPEG data truncated"},
        // One more row of 128 blocks: 32 bytes more than the optimised file's scan holds.
        {"the least data one block row short", WithSides(MemoryFile("jpeg-flat-1024-optimized.jpg"), 1024, 1032),
         "JPEG data truncated"},
        {"arithmetic coding of under a bit a block", arithmetic,
         "arithmetic-coded JPEG data of less than a bit for every 8 x 8 block is not supported"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::RefusalReason(c.file), c.reason);
    }
}

// A file cut anywhere past its first scan lacks the end-of-image marker: refused before the picture is allocated,
// not once libjpeg-turbo runs out of data. Bytes after the marker are not the picture's and change nothing.
TEST(JpegDecoderTest, RefusesFilesThatNeverReachTheirEndMarker)
{
    const std::string progressive = MemoryFile("jpeg-flat-1024-progressive.jpg");
    ASSERT_EQ(progressive.substr(progressive.size() - 2), "\xFF\xD9");
    const std::string body = progressive.substr(0, progressive.size() - 2);
    struct Case
    {
        const char* name;
        std::string file;
        const char* reason;
    };
    const Case cases[] = {
        {"end marker cut", body, "JPEG data truncated"},
        {"last scan cut in half", progressive.substr(0, progressive.size() - 40), "JPEG data truncated"},
        {"a segment running past the end", body + "\xFF\xFE\x7F\xFF" + "comment", "JPEG data truncated"},
        {"a segment of length 1", body + std::string("\xFF\xFE\x00\x01", 4) + "\xFF\xD9",
         "JPEG marker segment shorter than its length field"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::RefusalReason(c.file), c.reason);
    }
    test::ExpectPixels(test::DecodeOrFail(progressive + "trailing"), 1024, 1024, 1,
                       std::vector<unsigned char>(1024 * 1024, 128));
}

// CMYK JPEGs, ImageMagick's stored as YCCK (its Adobe segment's transform 2) and Pillow's as plain CMYK (transform
// 0), come out RGB as ImageMagick shows them. ImageMagick works in 16-bit quanta and rounds once at the end, so a
// sample may lie 1 from the product rounded in 8 bits.
TEST(JpegDecoderTest, DecodesCmykToTheRgbImageMagickShows)
{
    for (const char* name : {"cmyk", "cmyk-pillow"})
    {
        SCOPED_TRACE(name);
        const DecodedImage image = test::DecodeFixtureImage(std::string("jpeg/") + name + ".jpg");
        const DecodedImage reference = test::DecodeFixtureImage(std::string("jpeg/") + name + "-imagemagick.png");
        EXPECT_LE(test::CompareImages(image, reference).largest, 1);
    }
}
