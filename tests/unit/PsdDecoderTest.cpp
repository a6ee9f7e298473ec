// PSD merged images against the PNGs ImageMagick made them from, and damaged files built from the layout.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ImageFixture.h"
#include "TestSupport.h"

namespace
{
// The fields of a PSD header, and the image data section after empty colour mode, resource and layer sections.
struct PsdLayout
{
    unsigned channels = 1;
    uint32_t width = 3;
    uint32_t height = 1;
    unsigned depth = 8;
    unsigned mode = 1;
    unsigned compression = 0;
    std::string data = "abc";
    unsigned version = 1;
};

std::string BuildPsd(const PsdLayout& psd)
{
    return "8BPS" + test::BigEndian(psd.version, 2) + std::string(6, '\0') + test::BigEndian(psd.channels, 2) +
           test::BigEndian(psd.height, 4) + test::BigEndian(psd.width, 4) + test::BigEndian(psd.depth, 2) +
           test::BigEndian(psd.mode, 2) + test::BigEndian(0, 4) + test::BigEndian(0, 4) + test::BigEndian(0, 4) +
           test::BigEndian(psd.compression, 2) + psd.data;
}

struct FixtureCase
{
    const char* file;
    const char* source; // nullptr: grey with alpha, as the grey-and-alpha fixture was made
};

// The 16-bit file is scaled back to 8 bits, so it round-trips exactly too; ImageMagick writes the RGBA merged
// image's colour unmatted, so it equals the PNG's.
const FixtureCase kFixtures[] = {
    {"rgb8-raw.psd", "picture.png"},  {"rgb8-rle.psd", "picture.png"}, {"rgb16.psd", "picture.png"},
    {"grey.psd", "picture-grey.png"}, {"greyalpha.psd", nullptr},      {"rgba.psd", "picture-alpha.png"},
};

TEST(PsdDecoder, DecodesImageMagickFilesExactly)
{
    for (const FixtureCase& c : kFixtures)
    {
        SCOPED_TRACE(c.file);
        const DecodedImage expected = c.source != nullptr ? test::DecodeFixtureImage(c.source) : test::GreyWithAlpha();
        const DecodedImage image = test::DecodeFixtureImage(std::string("psd/") + c.file);
        EXPECT_EQ(test::CompareImages(image, expected).largest, 0);
    }
}

TEST(PsdDecoder, ReadsPackBitsRunsCopiesAndNoOps)
{
    PsdLayout psd;
    psd.width = 6;
    psd.compression = 1;
    // 6 bytes: a copy of 2, the no-op 128, a repeat of 3, a copy of 1.
    psd.data = test::BigEndian(8, 2) + std::string("\x01pq\x80\xFEr\x00s", 8);
    EXPECT_EQ(test::DecodeOrFail(BuildPsd(psd)).pixels, (std::vector<unsigned char>{'p', 'q', 'r', 'r', 'r', 's'}));
}

TEST(PsdDecoder, Rounds16BitSamplesToNearest)
{
    PsdLayout psd;
    psd.depth = 16;
    psd.data = test::BigEndian(0x0080, 2) + test::BigEndian(0x0081, 2) + test::BigEndian(0xFFFF, 2);
    EXPECT_EQ(test::DecodeOrFail(BuildPsd(psd)).pixels, (std::vector<unsigned char>{0, 1, 255}));
}

TEST(PsdDecoder, TakesAlphaAndPassesOverFurtherChannels)
{
    struct Case
    {
        unsigned mode;
        unsigned channels;
        std::vector<unsigned char> pixels;
    };
    const Case cases[] = {
        {1, 3, {'a', 'b'}},
        {3, 3, {'a', 'b', 'c'}},
        {3, 5, {'a', 'b', 'c', 'd'}},
    };
    for (const Case& c : cases)
    {
        PsdLayout psd;
        psd.width = 1;
        psd.mode = c.mode;
        psd.channels = c.channels;
        psd.data = std::string("abcde", c.channels);
        const DecodedImage image = test::DecodeOrFail(BuildPsd(psd));
        EXPECT_EQ(image.channels, static_cast<int>(c.pixels.size()));
        EXPECT_EQ(image.pixels, c.pixels);
    }
}

struct DamagedCase
{
    const char* what;
    std::string bytes;
    const char* reason;
};

PsdLayout With(void (*change)(PsdLayout&))
{
    PsdLayout psd;
    change(psd);
    return psd;
}

std::string Packed(const std::string& row, unsigned count)
{
    PsdLayout psd;
    psd.compression = 1;
    psd.data = test::BigEndian(count, 2) + row;
    return BuildPsd(psd);
}

TEST(PsdDecoder, RefusesDamagedAndUnsupportedFiles)
{
    const std::string rle = test::ReadFile(test::Fixture("images", "psd/rgb8-rle.psd"));
    const std::string raw = test::ReadFile(test::Fixture("images", "psd/rgb8-raw.psd"));
    const std::string image = BuildPsd(PsdLayout());
    const DamagedCase cases[] = {
        {"header cut", rle.substr(0, 20), "PSD data truncated"},
        {"resources cut", rle.substr(0, 40), "PSD data truncated"},
        {"byte counts cut", rle.substr(0, 4700), "PSD data truncated"},
        {"rows cut", rle.substr(0, rle.size() - 10), "PSD data truncated"},
        {"raw planes cut", raw.substr(0, raw.size() - 1), "PSD data truncated"},
        {"section longer than the file", image.substr(0, 26) + test::BigEndian(1000, 4) + image.substr(30),
         "PSD data truncated"},
        {"width 0", BuildPsd(With([](PsdLayout& p) { p.width = 0; })), "image of 0 x 1 pixels holds none"},
        {"height 0", BuildPsd(With([](PsdLayout& p) { p.height = 0; })), "image of 3 x 0 pixels holds none"},
        {"width 2^31", BuildPsd(With([](PsdLayout& p) { p.width = 1u << 31; })),
         "image larger than the largest texture OpenGL supports"},
        {"height 2^31", BuildPsd(With([](PsdLayout& p) { p.height = 1u << 31; })),
         "image larger than the largest texture OpenGL supports"},
        {"no channels", BuildPsd(With([](PsdLayout& p) { p.channels = 0; })), "PSD channel count 0 absurd"},
        {"57 channels", BuildPsd(With([](PsdLayout& p) { p.channels = 57; })), "PSD channel count 57 absurd"},
        {"RGB in 2 channels", BuildPsd(With([](PsdLayout& p) { p.mode = 3, p.channels = 2; })),
         "PSD RGB image of 2 channels"},
        {"depth 7", BuildPsd(With([](PsdLayout& p) { p.depth = 7; })), "PSD depth of 7 bits absurd"},
        {"depth 1", BuildPsd(With([](PsdLayout& p) { p.depth = 1; })), "PSD 1-bit images are not supported"},
        {"depth 32", BuildPsd(With([](PsdLayout& p) { p.depth = 32; })), "PSD 32-bit images are not supported"},
        {"bitmap", BuildPsd(With([](PsdLayout& p) { p.mode = 0; })), "PSD bitmap images are not supported"},
        {"indexed", BuildPsd(With([](PsdLayout& p) { p.mode = 2; })), "PSD indexed-colour images are not supported"},
        {"CMYK", BuildPsd(With([](PsdLayout& p) { p.mode = 4; })), "PSD CMYK images are not supported"},
        {"multichannel", BuildPsd(With([](PsdLayout& p) { p.mode = 7; })), "PSD multichannel images are not supported"},
        {"duotone", BuildPsd(With([](PsdLayout& p) { p.mode = 8; })), "PSD duotone images are not supported"},
        {"Lab", BuildPsd(With([](PsdLayout& p) { p.mode = 9; })), "PSD Lab images are not supported"},
        {"mode 5", BuildPsd(With([](PsdLayout& p) { p.mode = 5; })), "PSD colour mode 5 unknown"},
        {"mode 10", BuildPsd(With([](PsdLayout& p) { p.mode = 10; })), "PSD colour mode 10 unknown"},
        {"PSB", BuildPsd(With([](PsdLayout& p) { p.version = 2; })), "PSB large documents are not supported"},
        {"version 3", BuildPsd(With([](PsdLayout& p) { p.version = 3; })), "PSD version 3 unknown"},
        {"ZIP", BuildPsd(With([](PsdLayout& p) { p.compression = 2; })),
         "PSD ZIP-compressed image data is not supported"},
        {"ZIP with prediction", BuildPsd(With([](PsdLayout& p) { p.compression = 3; })),
         "PSD ZIP-compressed image data is not supported"},
        {"compression 4", BuildPsd(With([](PsdLayout& p) { p.compression = 4; })), "PSD compression 4 unknown"},
        {"repeat past the row", Packed("\xFDr", 2), "PSD packed row longer than the row"},
        {"copy past the row", Packed("\x03pqrs", 5), "PSD packed row longer than the row"},
        {"copy past the byte count", Packed("\x02pqr", 3), "PSD packed row runs past its byte count"},
        {"row of runs ending early", Packed("\xFFr", 2), "PSD packed row runs past its byte count"},
        {"byte count too small for any row", Packed("\x01pq", 1), "PSD packed row runs past its byte count"},
        {"byte count past the data", Packed("\x02pqr", 5), "PSD data truncated"},
    };
    for (const DamagedCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test::RefusalReason(c.bytes), c.reason);
    }
}
}
