#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageFixture.h"
#include "TestSupport.h"

namespace
{
// A Radiance file from its parts: the header lines after the signature, the resolution line and the scanlines.
std::string Radiance(const std::string& headerLines, const std::string& resolution, const std::string& scanlines)
{
    return "#?RADIANCE\n" + headerLines + "\n" + resolution + "\n" + scanlines;
}

std::string Rgbe(const std::string& header, const std::string& resolution, const std::string& scanlines)
{
    return Radiance("FORMAT=32-bit_rle_rgbe\n" + header, resolution, scanlines);
}

// Pixels (mantissa, exponent) with their 8-bit samples, 255 * (m * 2^(e - 136))^(1 / 2.2) + 0.5, worked out by hand
// away from any rounding edge.
constexpr int kM[] = {128, 64, 50, 160, 200, 100, 17, 3};
constexpr int kE[] = {128, 128, 125, 127, 120, 130, 0, 110};
const std::vector<unsigned char> kSamples = {186, 136, 47, 150, 18, 255, 0, 0};

std::string RunOf(int count, int value)
{
    return test::Bytes({128 + count, value});
}

// A row of 8 pixels at exponent 128: red kRed as literals, green one literal then runs of 1 and 6, blue a single run,
// exponents 4 literals and a run of 4.
constexpr int kRed[] = {128, 64, 16, 32, 100, 200, 2, 0};
const std::vector<unsigned char> kRedSamples = {186, 136, 72, 99, 166, 228, 28, 0};
const std::vector<unsigned char> kGreenSamples = {28, 228, 136, 136, 136, 136, 136, 136};
constexpr unsigned char kBlueSample = 159; // of 90

std::string RunLengthRow()
{
    std::string row = test::Bytes({2, 2, 0, 8, 8}) + std::string(std::begin(kRed), std::end(kRed));
    row += test::Bytes({1, 2}) + RunOf(1, 200) + RunOf(6, 64);
    row += RunOf(8, 90);
    return row + test::Bytes({4, 128, 128, 128, 128}) + RunOf(4, 128);
}

std::string FlatPixel(int r, int g, int b, int e)
{
    return test::Bytes({r, g, b, e});
}
}

TEST(RadianceDecoderTest, DecodesImageMagicksFilesAsItsOwnReadingWithGammaDoes)
{
    // picture.hdr is 128 wide, so its scanlines are run-length; picture-6x8-flat.hdr is too narrow for that. The
    // references are ImageMagick's reading with -gamma 2.2, which holds the linear value in 16 bits, cut rather
    // than rounded, before the gamma: 298 of picture.hdr's 16384 pixels come out a step off ours.
    const char* cases[][2] = {
        {"hdr/picture.hdr", "hdr/picture-ref.png"},
        {"hdr/picture-6x8-flat.hdr", "hdr/picture-6x8-flat-ref.png"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c[0]);
        const DecodedImage image = test::DecodeFixtureImage(c[0]);
        const test::ImageDifference difference = test::CompareImages(image, test::DecodeFixtureImage(c[1]));
        EXPECT_LE(difference.largest, 1);
        EXPECT_LT(difference.mean, 0.02) << difference.mean;
        EXPECT_EQ(image.channels, 3);
    }
}

TEST(RadianceDecoderTest, DecodesRunsLiteralsAndFlatRowsToTheirSamples)
{
    std::vector<unsigned char> runLength;
    for (int x = 0; x < 8; ++x)
        runLength.insert(runLength.end(), {kRedSamples[x], kGreenSamples[x], kBlueSample});
    std::string flatRow;
    for (int x = 0; x < 8; ++x)
        flatRow += FlatPixel(kM[x], kM[x], kM[x], kE[x]);
    std::vector<unsigned char> flat;
    for (int x = 0; x < 8; ++x)
        flat.insert(flat.end(), {kSamples[x], kSamples[x], kSamples[x]});
    struct Case
    {
        const char* name;
        std::string file;
        int width, height;
        std::vector<unsigned char> pixels;
    };
    std::vector<unsigned char> both = runLength;
    both.insert(both.end(), flat.begin(), flat.end());
    // Each component one literal packet of 128 bytes, the longest a count byte gives.
    std::string longLiterals = test::Bytes({2, 2, 0, 128});
    for (int value : {128, 64, 0, 128})
        longLiterals += test::Bytes({128}) + std::string(128, static_cast<char>(value));
    std::vector<unsigned char> longLiteralPixels;
    for (int x = 0; x < 128; ++x)
        longLiteralPixels.insert(longLiteralPixels.end(), {186, 136, 0});
    const Case cases[] = {
        {"run-length row", Rgbe("", "-Y 1 +X 8", RunLengthRow()), 8, 1, runLength},
        {"flat row", Rgbe("", "-Y 1 +X 8", flatRow), 8, 1, flat},
        {"run-length row above a flat one", Rgbe("", "-Y 2 +X 8", RunLengthRow() + flatRow), 8, 2, both},
        {"literal packets of 128", Rgbe("", "-Y 1 +X 128", longLiterals), 128, 1, longLiteralPixels},
        // Too narrow for run-length: a row starting 2, 2 is two dark pixels.
        {"narrow", Rgbe("", "-Y 2 +X 1", FlatPixel(2, 2, 0, 136) + FlatPixel(128, 0, 0, 128)), 1, 2,
         {255, 255, 0, 186, 0, 0}},
        {"RGBE signature, no FORMAT line, exposure and comment",
         "#?RGBE\nEXPOSURE=2.0\n# made by hand\n\n-Y 1 +X 1\n" + FlatPixel(64, 0, 128, 128), 1, 1, {136, 0, 186}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::ExpectPixels(test::DecodeOrFail(c.file), c.width, c.height, 3, c.pixels);
    }
}

TEST(RadianceDecoderTest, RefusesDamagedAndUnsupportedFilesWithTheirReason)
{
    const std::string row = RunLengthRow();
    // Bytes after a damaged packet, so that the data holds the 12 bytes a run-length scanline of 8 takes at least.
    const std::string padding(8, '\0');
    std::string manyLines;
    for (int i = 0; i < 300; ++i)
        manyLines += "# comment\n";
    struct Case
    {
        const char* name;
        std::string file;
        const char* reason;
    };
    const Case cases[] = {
        {"header without its end", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n", "Radiance HDR header truncated"},
        {"endless header", Rgbe(manyLines, "-Y 1 +X 1", "...."), "Radiance HDR header too long"},
        {"XYZE", Radiance("FORMAT=32-bit_rle_xyze\n", "-Y 1 +X 1", "...."),
         "Radiance HDR XYZE images are not supported"},
        {"other format", Radiance("FORMAT=48-bit\n", "-Y 1 +X 1", "...."), "unknown Radiance HDR pixel format"},
        {"bottom row first", Rgbe("", "+Y 1 +X 1", "...."), "Radiance HDR orientation +Y +X is not supported"},
        {"right to left", Rgbe("", "-Y 1 -X 1", "...."), "Radiance HDR orientation -Y -X is not supported"},
        {"columns first", Rgbe("", "+X 1 -Y 1", "...."), "Radiance HDR orientation +X -Y is not supported"},
        {"one axis twice", Rgbe("", "-Y 1 +Y 1", "...."), "Radiance HDR resolution line damaged"},
        {"no width", Rgbe("", "-Y 1 +X", "...."), "Radiance HDR resolution line damaged"},
        {"words for numbers", Rgbe("", "-Y one +X 1", "...."), "Radiance HDR resolution line damaged"},
        {"more after the width", Rgbe("", "-Y 1 +X 1 +Z", "...."), "Radiance HDR resolution line damaged"},
        {"no resolution line end", "#?RADIANCE\n\n-Y 1 +X 1", "Radiance HDR resolution line damaged"},
        {"no height", Rgbe("", "-Y 0 +X 16", ""), "image of 16 x 0 pixels holds none"},
        {"2^31 high", Rgbe("", "-Y 2147483648 +X 1", ""), "image larger than the largest texture OpenGL supports"},
        {"endless digits", Rgbe("", "-Y 1 +X 99999999999999999999999999", ""),
         "image larger than the largest texture OpenGL supports"},
        {"scanline of another width", Rgbe("", "-Y 1 +X 9", row),
         "Radiance HDR scanline width does not match the image"},
        {"packet of no bytes", Rgbe("", "-Y 1 +X 8", test::Bytes({2, 2, 0, 8, 0}) + padding),
         "Radiance HDR packet of no pixels"},
        {"run past the row", Rgbe("", "-Y 1 +X 8", test::Bytes({2, 2, 0, 8}) + RunOf(4, 1) + RunOf(5, 1) + padding),
         "Radiance HDR packet crosses its scanline"},
        {"literal past the row", Rgbe("", "-Y 1 +X 8", test::Bytes({2, 2, 0, 8, 9}) + std::string(9, 'a')),
         "Radiance HDR packet crosses its scanline"},
        {"run-length row cut short", Rgbe("", "-Y 1 +X 8", row.substr(0, row.size() - 1)),
         "Radiance HDR data truncated"},
        {"run without its byte", Rgbe("", "-Y 1 +X 8", test::Bytes({2, 2, 0, 8, 130})), "Radiance HDR data truncated"},
        {"second row missing", Rgbe("", "-Y 2 +X 8", row), "Radiance HDR data truncated"},
        // 16384 run-length scanlines take at least 16384 x (4 + 4 x 2 x 130) bytes.
        {"picture beyond its data", Rgbe("", "-Y 16384 +X 16384", row), "Radiance HDR data truncated"},
        {"flat row cut short", Rgbe("", "-Y 1 +X 2", FlatPixel(1, 2, 3, 4) + "abc"), "Radiance HDR data truncated"},
        {"old run-length pixel", Rgbe("", "-Y 1 +X 2", FlatPixel(128, 0, 0, 128) + FlatPixel(1, 1, 1, 1)),
         "Radiance HDR old-style run-length scanlines are not supported"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::RefusalReason(c.file), c.reason);
    }
}

// Every cut of a file inside its scanlines is refused, never filled in.
TEST(RadianceDecoderTest, RefusesEveryCutOfImageMagicksFile)
{
    const std::string file = test::ReadFile(test::Fixture("images", "hdr/picture.hdr"));
    const size_t pixels = file.find("+X 128\n") + 7;
    for (size_t size = pixels; size < file.size(); size += 97)
    {
        SCOPED_TRACE(size);
        EXPECT_EQ(test::RefusalReason(file.substr(0, size)), "Radiance HDR data truncated");
    }
}
