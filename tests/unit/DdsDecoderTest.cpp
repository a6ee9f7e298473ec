// DDS textures through DecodeImage: block files against the reference tools' decodes, pixel files against the
// pictures they were made from, and damaged headers refused with their reason.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ImageFixture.h"
#include "TestSupport.h"
#include "image/DdsDecoder.h"
#include "image/DdsLayout.h"
#include "image/ImageBytes.h"

namespace
{
using namespace dds;

std::string DdsFile(const std::string& name)
{
    return test::ReadFile(test::Fixture("images/dds", name));
}

void Put32(std::string& bytes, size_t at, uint32_t value)
{
    bytes.replace(at, 4, test::LittleEndian(value, 4));
}

// A DX10 file from a legacy one: the four-character code "DX10" and the extension header before the data.
std::string ToDx10(const std::string& legacy, uint32_t dxgiFormat, uint32_t miscFlags2 = 0)
{
    std::string file = legacy.substr(0, kLegacyEnd) + std::string(kDx10End - kLegacyEnd, '\0') +
                       legacy.substr(kLegacyEnd);
    Put32(file, kDxgiFormat, dxgiFormat);
    Put32(file, kDimension, 3);
    Put32(file, kArraySize, 1);
    Put32(file, kMiscFlags2, miscFlags2);
    Put32(file, kPixelFlags, kFourCcFlag);
    file.replace(kFourCc, 4, "DX10");
    return file;
}

// An uncompressed legacy file: the header of the given pixel format, then the pixels.
std::string PixelFile(int width, int height, uint32_t pixelFlags, uint32_t bitCount, const uint32_t masks[4],
                      const std::vector<unsigned char>& pixels)
{
    std::string file = DdsFile("im-none.dds").substr(0, kLegacyEnd);
    Put32(file, kWidth, width);
    Put32(file, kHeight, height);
    Put32(file, kPixelFlags, pixelFlags);
    Put32(file, kBitCount, bitCount);
    for (int i = 0; i < 4; ++i)
        Put32(file, kMasks + 4 * i, masks[i]);
    return file + std::string(pixels.begin(), pixels.end());
}

// The given channels of an image, in order; -1 gives a channel of 0, -2 one of 255.
DecodedImage Pick(const DecodedImage& from, const std::vector<int>& channels)
{
    DecodedImage image;
    image.width = from.width;
    image.height = from.height;
    image.channels = static_cast<int>(channels.size());
    for (size_t i = 0; i < static_cast<size_t>(from.width) * from.height; ++i)
        for (int c : channels)
            image.pixels.push_back(c == -1 ? 0 : c == -2 ? 255 : from.pixels[i * from.channels + c]);
    return image;
}

// A width x height file from the top-left blocks of a 128 x 128 one, mipmaps dropped.
std::string CropBlocks(const std::string& file, int width, int height)
{
    const size_t blockBytes = (file.size() - kLegacyEnd) / (32 * 32);
    std::string cropped = file.substr(0, kLegacyEnd);
    Put32(cropped, kWidth, width);
    Put32(cropped, kHeight, height);
    Put32(cropped, kMipmapCount, 1);
    for (int by = 0; by < (height + 3) / 4; ++by)
        cropped += file.substr(kLegacyEnd + by * 32 * blockBytes, (width + 3) / 4 * blockBytes);
    return cropped;
}

const std::vector<int> kGrey = {0};
const std::vector<int> kRgb3 = {0, 1, 2};
const std::vector<int> kRgba4 = {0, 1, 2, 3};
const std::vector<int> kOpaque = {0, 1, 2, -2};
const std::vector<int> kRedGreen = {0, 1, -1};

// The picture a fixture was made from: one of the shared pictures, or picture-grey.png's grey beside
// picture-alpha.png's alpha.
DecodedImage Source(const std::string& name)
{
    return name == "grey-alpha" ? test::GreyWithAlpha() : test::DecodeFixtureImage(name);
}

struct BlockCase
{
    const char* file;
    const char* reference;
    std::vector<int> referenceChannels; // of the reference decode, which the decoded image must equal
    const char* source;
    std::vector<int> sourceChannels;
    int left, top; // of the source where the file holds a crop of it
    double sourceMean; // bound on the mean difference from the source picture: the compression's error
};

// Our palette entries truncate as both tools' decoders do, so the decodes agree exactly. The source bounds are
// the measured compression error rounded up: 4:4 to 16:1 blocks of a picture of smooth gradients and hard edges.
// BC1's alpha is 0 or 255 where the picture's runs through every level, and its transparent texels are black.
const BlockCase kBlockCases[] = {
    {"im-dxt1.dds", "im-dxt1.png", kRgb3, "picture.png", kRgb3, 0, 0, 1.2},
    {"im-dxt1-mipmaps.dds", "im-dxt1.png", kRgb3, "picture.png", kRgb3, 0, 0, 1.2},
    {"im-dxt5-alpha.dds", "im-dxt5-alpha.png", kRgba4, "picture-alpha.png", kRgba4, 0, 0, 0.9},
    {"nv-bc1.dds", "nv-bc1.png", kRgb3, "picture.png", kRgb3, 0, 0, 1.0},
    {"nv-bc1a.dds", "nv-bc1a.png", kRgba4, "picture-alpha.png", kRgba4, 0, 0, 50},
    {"gimp-bc1-alpha.dds", "gimp-bc1-alpha.png", kRgba4, "picture-alpha.png", kRgba4, 48, 48, 50},
    {"nv-bc2.dds", "nv-bc2.png", kRgba4, "picture-alpha.png", kRgba4, 0, 0, 2.0},
    {"nv-bc3.dds", "nv-bc3.png", kRgba4, "picture-alpha.png", kRgba4, 0, 0, 1.0},
    {"nv-bc4.dds", "nv-bc4.png", kGrey, "picture-grey.png", kGrey, 0, 0, 0.1},
    {"nv-bc5.dds", "nv-bc5.png", kRgb3, "picture.png", kRedGreen, 0, 0, 0.1},
};

TEST(DdsDecoderTest, BlockFilesMatchTheReferenceDecodes)
{
    for (const BlockCase& c : kBlockCases)
    {
        SCOPED_TRACE(c.file);
        const DecodedImage image = test::DecodeOrFail(DdsFile(c.file));
        const test::ImageDifference reference =
            test::CompareImages(image, Pick(test::DecodeFixtureImage(std::string("dds/") + c.reference),
                                            c.referenceChannels));
        EXPECT_EQ(reference.largest, 0);
        const DecodedImage source =
            test::Crop(Pick(Source(c.source), c.sourceChannels), c.left, c.top, image.width, image.height);
        EXPECT_LT(test::CompareImages(image, source).mean, c.sourceMean);
    }
}

// The same blocks under other names: the four-character aliases, the DX10 formats and the alpha the header
// declares for BC1.
struct RenamedCase
{
    const char* description;
    const char* file;
    std::string (*rename)(const std::string&);
    const char* reference;
    std::vector<int> referenceChannels;
};

template <uint32_t kFormat, uint32_t kAlphaMode = 0>
std::string Dx10(const std::string& legacy)
{
    return ToDx10(legacy, kFormat, kAlphaMode);
}

template <char a, char b, char c, char d>
std::string FourCc(const std::string& legacy)
{
    std::string file = legacy;
    file.replace(kFourCc, 4, std::string{a, b, c, d});
    return file;
}

std::string AlphaPixels(const std::string& legacy)
{
    std::string file = legacy;
    const ImageBytes header = {reinterpret_cast<const unsigned char*>(file.data()), file.size()};
    Put32(file, kPixelFlags, header.U32(kPixelFlags) | kAlphaPixels);
    return file;
}

// BC1 is RGBA where a block uses its transparent entry (nv-bc1a.dds) or the header declares alpha (im-dxt1.dds,
// whose blocks never do); a DX10 header whose alpha mode says opaque keeps RGB.
const RenamedCase kRenamedCases[] = {
    {"DXT1 with alpha pixels", "im-dxt1.dds", AlphaPixels, "im-dxt1.png", kOpaque},
    {"BC4U", "nv-bc4.dds", FourCc<'B', 'C', '4', 'U'>, "nv-bc4.png", kGrey},
    {"BC5U", "nv-bc5.dds", FourCc<'B', 'C', '5', 'U'>, "nv-bc5.png", kRgb3},
    {"BC1_UNORM", "nv-bc1.dds", Dx10<71>, "nv-bc1.png", kRgb3},
    {"BC1_UNORM, transparent entry used", "nv-bc1a.dds", Dx10<71>, "nv-bc1a.png", kRgba4},
    {"BC1_UNORM straight alpha", "im-dxt1.dds", Dx10<71, 1>, "im-dxt1.png", kOpaque},
    {"BC1_UNORM_SRGB premultiplied alpha", "nv-bc1a.dds", Dx10<72, 2>, "nv-bc1a.png", kRgba4},
    {"BC1_UNORM opaque", "nv-bc1a.dds", Dx10<71, 3>, "nv-bc1a.png", kRgb3},
    {"BC2_UNORM", "nv-bc2.dds", Dx10<74>, "nv-bc2.png", kRgba4},
    {"BC2_UNORM_SRGB", "nv-bc2.dds", Dx10<75>, "nv-bc2.png", kRgba4},
    {"BC3_UNORM", "nv-bc3.dds", Dx10<77>, "nv-bc3.png", kRgba4},
    {"BC3_UNORM_SRGB", "im-dxt5-alpha.dds", Dx10<78>, "im-dxt5-alpha.png", kRgba4},
    {"BC4_UNORM", "nv-bc4.dds", Dx10<80>, "nv-bc4.png", kGrey},
    {"BC5_UNORM", "nv-bc5.dds", Dx10<83>, "nv-bc5.png", kRgb3},
};

TEST(DdsDecoderTest, AliasesAndDx10FormatsDecodeTheSameBlocks)
{
    for (const RenamedCase& c : kRenamedCases)
    {
        SCOPED_TRACE(c.description);
        const DecodedImage image = test::DecodeOrFail(c.rename(DdsFile(c.file)));
        const DecodedImage reference =
            Pick(test::DecodeFixtureImage(std::string("dds/") + c.reference), c.referenceChannels);
        EXPECT_EQ(test::CompareImages(image, reference).largest, 0);
    }
}

TEST(DdsDecoderTest, SidesNotMultiplesOfFourAreCropped)
{
    const struct
    {
        const char* file;
        const char* reference;
        int width;
        int height;
    } cases[] = {
        {"im-dxt5-alpha.dds", "im-dxt5-alpha.png", 5, 3},
        {"nv-bc1.dds", "nv-bc1.png", 13, 7},
        {"nv-bc4.dds", "nv-bc4.png", 1, 1},
        {"nv-bc5.dds", "nv-bc5.png", 6, 10},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const DecodedImage image = test::DecodeOrFail(CropBlocks(DdsFile(c.file), c.width, c.height));
        const DecodedImage reference =
            test::Crop(test::DecodeFixtureImage(std::string("dds/") + c.reference), 0, 0, c.width, c.height);
        EXPECT_EQ(test::CompareImages(image, reference).largest, 0);
    }
}

TEST(DdsDecoderTest, ImageMagickPixelFilesMatchTheirPictures)
{
    const struct
    {
        const char* file;
        const char* source;
    } cases[] = {{"im-none.dds", "picture.png"}, {"im-none-alpha.dds", "picture-alpha.png"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const DecodedImage image = test::DecodeOrFail(DdsFile(c.file));
        const DecodedImage source = test::Crop(test::DecodeFixtureImage(c.source), 0, 0, 32, 24);
        EXPECT_EQ(test::CompareImages(image, source).largest, 0);
    }
}

// A sample quantised to a field of `bits` as GIMP's DDS export does it, to the nearest: every sample of its files
// is (sample x (2^bits - 1) + 127) / 255, rounded down. Read back, a field of up to 8 bits widens by bit replication;
// a wider one rounds back to the sample itself, its steps being finer than 8-bit ones.
int Requantised(int sample, int bits)
{
    const unsigned field = (sample * ((1u << bits) - 1) + 127) / 255;
    if (bits > 8)
        return sample;
    // Bit replication written out: the field's bits from the top, over and over, until there are 8.
    int wide = 0;
    for (int i = 0; i < 8; ++i)
        wide = wide << 1 | (field >> (bits - 1 - i % bits) & 1);
    return wide;
}

// The source's channels each quantised to its width and read back; a width of 0 keeps the sample as it is.
DecodedImage Requantise(const DecodedImage& source, const std::vector<int>& bits)
{
    DecodedImage image = source;
    for (size_t i = 0; i < image.pixels.size(); ++i)
    {
        const int width = bits[i % image.channels];
        if (width != 0)
            image.pixels[i] = static_cast<unsigned char>(Requantised(image.pixels[i], width));
    }
    return image;
}

// What GIMP 2.10 writes, each file a 32 x 32 crop from (48, 48) of its picture (commands in the fixtures' README).
// Its 10-bit channels hold the 8-bit sample shifted left by 2, not rounded; read back to the nearest 8-bit value,
// v x 4 x 255 / 1023 = v - (3v - 511) / 1023 is v up to 170 and v - 1 above (255: 1020 -> 254.25 -> 254).
TEST(DdsDecoderTest, GimpMaskFilesMatchTheirPicturesQuantised)
{
    const struct
    {
        const char* file;
        const char* source;
        std::vector<int> bits; // of each channel as stored
    } cases[] = {
        {"gimp-r5g6b5.dds", "picture.png", {5, 6, 5}},
        {"gimp-a1r5g5b5.dds", "picture-alpha.png", {5, 5, 5, 1}},
        {"gimp-a4r4g4b4.dds", "picture-alpha.png", {4, 4, 4, 4}},
        {"gimp-r3g3b2.dds", "picture.png", {3, 3, 2}},
        {"gimp-l8.dds", "picture-grey.png", {0}},
        {"gimp-a8l8.dds", "grey-alpha", {0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const DecodedImage image = test::DecodeOrFail(DdsFile(c.file));
        const DecodedImage expected = Requantise(test::Crop(Source(c.source), 48, 48, 32, 32), c.bits);
        EXPECT_EQ(test::CompareImages(image, expected).largest, 0);
    }
    const DecodedImage image = test::DecodeOrFail(DdsFile("gimp-a2b10g10r10.dds"));
    DecodedImage expected = Requantise(test::Crop(Source("picture-alpha.png"), 48, 48, 32, 32), {0, 0, 0, 2});
    for (size_t i = 0; i < expected.pixels.size(); ++i)
        if (i % 4 != 3)
            expected.pixels[i] = static_cast<unsigned char>((expected.pixels[i] * 4 * 255 + 511) / 1023);
    EXPECT_EQ(test::CompareImages(image, expected).largest, 0);
}

// Alpha alone reads as white with that alpha, as GIMP opens its own A8 files.
TEST(DdsDecoderTest, AlphaOnlyFilesAreWhiteWithTheirAlpha)
{
    const std::string gimp = DdsFile("gimp-a8.dds");
    const DecodedImage source = test::Crop(test::DecodeFixtureImage("picture-alpha.png"), 48, 48, 32, 32);
    const DecodedImage expected = Pick(source, {-2, 3});
    for (const std::string& file : {gimp, ToDx10(gimp, 65)})
        EXPECT_EQ(test::CompareImages(test::DecodeOrFail(file), expected).largest, 0);
}

// Pixel files built from a picture: each stored channel a source channel quantised to its mask's width, as GIMP
// rounds, so that the expected image is the source quantised and read back (Requantised).
struct PixelCase
{
    const char* description;
    const char* source;
    uint32_t dxgiFormat; // 0: a legacy header with the flags, bit count and masks below
    uint32_t pixelFlags;
    uint32_t bitCount;
    uint32_t masks[4];        // red, green, blue, alpha (luminance in red); for DXGI, its layout's
    std::vector<int> stored;  // the source channel each mask holds; -1 none
    std::vector<int> expected; // the mask each channel of the image comes from; -1 a channel of 0, -2 of 255
};

const PixelCase kPixelCases[] = {
    {"RGB", "picture.png", 0, kRgb, 24, {0xff, 0xff00, 0xff0000, 0}, {0, 1, 2, -1}, kRgb3},
    {"BGRX", "picture.png", 0, kRgb, 32, {0xff0000, 0xff00, 0xff, 0}, {0, 1, 2, -1}, kRgb3},
    {"RGBA", "picture-alpha.png", 0, kRgb | kAlphaPixels, 32, {0xff, 0xff00, 0xff0000, 0xff000000}, kRgba4, kRgba4},
    {"ARGB", "picture-alpha.png", 0, kRgb | kAlphaPixels, 32, {0xff00, 0xff0000, 0xff000000, 0xff}, kRgba4, kRgba4},
    {"X8R8G8B8 with an alpha mask but no alpha pixels", "picture.png", 0, kRgb, 32,
     {0xff0000, 0xff00, 0xff, 0xff000000}, {0, 1, 2, 0}, kRgb3},
    {"R8G8 by masks", "picture.png", 0, kRgb, 16, {0xff, 0xff00, 0, 0}, {0, 1, -1, -1}, {0, 1, -1}},
    {"X1R5G5B5", "picture.png", 0, kRgb, 16, {0x7c00, 0x3e0, 0x1f, 0}, {0, 1, 2, -1}, kRgb3},
    {"X4R4G4B4", "picture.png", 0, kRgb, 16, {0xf00, 0xf0, 0xf, 0}, {0, 1, 2, -1}, kRgb3},
    {"A8R3G3B2", "picture-alpha.png", 0, kRgb | kAlphaPixels, 16, {0xe0, 0x1c, 0x3, 0xff00}, kRgba4, kRgba4},
    {"A2R10G10B10", "picture-alpha.png", 0, kRgb | kAlphaPixels, 32, {0x3ff00000, 0xffc00, 0x3ff, 0xc0000000},
     kRgba4, kRgba4},
    {"G16R16", "picture.png", 0, kRgb, 32, {0xffff, 0xffff0000, 0, 0}, {0, 1, -1, -1}, {0, 1, -1}},
    {"luminance", "picture-grey.png", 0, kLuminance, 8, {0xff, 0, 0, 0}, {0, -1, -1, -1}, kGrey},
    {"L16", "picture-grey.png", 0, kLuminance, 16, {0xffff, 0, 0, 0}, {0, -1, -1, -1}, kGrey},
    {"A4L4", "grey-alpha", 0, kLuminance | kAlphaPixels, 8, {0xf, 0, 0, 0xf0}, {0, -1, -1, 1}, {0, 3}},
    {"luminance and alpha", "grey-alpha", 0, kLuminance | kAlphaPixels, 16, {0xff, 0, 0, 0xff00}, {0, -1, -1, 1},
     {0, 3}},
    {"A8 by masks", "picture-alpha.png", 0, kAlphaOnly, 8, {0, 0, 0, 0xff}, {-1, -1, -1, 3}, {-2, 3}},
    {"R8G8B8A8_UNORM", "picture-alpha.png", 28, 0, 32, {0xff, 0xff00, 0xff0000, 0xff000000}, kRgba4, kRgba4},
    {"R8G8B8A8_UNORM_SRGB", "picture-alpha.png", 29, 0, 32, {0xff, 0xff00, 0xff0000, 0xff000000}, kRgba4, kRgba4},
    {"B8G8R8A8_UNORM", "picture-alpha.png", 87, 0, 32, {0xff0000, 0xff00, 0xff, 0xff000000}, kRgba4, kRgba4},
    {"B8G8R8A8_UNORM_SRGB", "picture-alpha.png", 91, 0, 32, {0xff0000, 0xff00, 0xff, 0xff000000}, kRgba4, kRgba4},
    {"B8G8R8X8_UNORM", "picture.png", 88, 0, 32, {0xff0000, 0xff00, 0xff, 0}, {0, 1, 2, -1}, kRgb3},
    {"B8G8R8X8_UNORM_SRGB", "picture.png", 93, 0, 32, {0xff0000, 0xff00, 0xff, 0}, {0, 1, 2, -1}, kRgb3},
    {"R10G10B10A2_UNORM", "picture-alpha.png", 24, 0, 32, {0x3ff, 0xffc00, 0x3ff00000, 0xc0000000}, kRgba4, kRgba4},
    {"R16G16_UNORM", "picture.png", 35, 0, 32, {0xffff, 0xffff0000, 0, 0}, {0, 1, -1, -1}, {0, 1, -1}},
    {"B5G6R5_UNORM", "picture.png", 85, 0, 16, {0xf800, 0x7e0, 0x1f, 0}, {0, 1, 2, -1}, kRgb3},
    {"B5G5R5A1_UNORM", "picture-alpha.png", 86, 0, 16, {0x7c00, 0x3e0, 0x1f, 0x8000}, kRgba4, kRgba4},
    {"B4G4R4A4_UNORM", "picture-alpha.png", 115, 0, 16, {0xf00, 0xf0, 0xf, 0xf000}, kRgba4, kRgba4},
    {"R8G8_UNORM", "picture.png", 49, 0, 16, {0xff, 0xff00, 0, 0}, {0, 1, -1, -1}, {0, 1, -1}},
    {"R16_UNORM", "picture-grey.png", 56, 0, 16, {0xffff, 0, 0, 0}, {0, -1, -1, -1}, kGrey},
    {"R8_UNORM", "picture-grey.png", 61, 0, 8, {0xff, 0, 0, 0}, {0, -1, -1, -1}, kGrey},
    {"A8_UNORM", "picture-alpha.png", 65, 0, 8, {0, 0, 0, 0xff}, {-1, -1, -1, 3}, {-2, 3}},
};

int LowestBit(uint32_t mask)
{
    int bit = 0;
    while (mask != 0 && (mask >> bit & 1) == 0)
        ++bit;
    return bit;
}

int Width(uint32_t mask)
{
    int bits = 0;
    for (; mask != 0; mask >>= 1)
        bits += mask & 1;
    return bits;
}

// The source's pixels as the case stores them, and the image it must decode to.
void BuildPixels(const PixelCase& c, const DecodedImage& source, std::vector<unsigned char>& stored,
                 DecodedImage& expected)
{
    expected = {source.width, source.height, static_cast<int>(c.expected.size()), {}};
    for (size_t i = 0; i < static_cast<size_t>(source.width) * source.height; ++i)
    {
        const unsigned char* pixel = &source.pixels[i * source.channels];
        uint32_t word = 0;
        for (int m = 0; m < 4; ++m)
            if (c.stored[m] >= 0)
            {
                const uint32_t top = (1u << Width(c.masks[m])) - 1;
                word |= (pixel[c.stored[m]] * top + 127) / 255 << LowestBit(c.masks[m]);
            }
        for (uint32_t b = 0; b < c.bitCount; b += 8)
            stored.push_back(static_cast<unsigned char>(word >> b));
        for (int m : c.expected)
            expected.pixels.push_back(m == -1 ? 0
                                      : m == -2
                                          ? 255
                                          : static_cast<unsigned char>(
                                                Requantised(pixel[c.stored[m]], Width(c.masks[m]))));
    }
}

TEST(DdsDecoderTest, PixelFilesMatchTheirPicturesQuantised)
{
    for (const PixelCase& c : kPixelCases)
    {
        SCOPED_TRACE(c.description);
        const DecodedImage source = Source(c.source);
        std::vector<unsigned char> stored;
        DecodedImage expected;
        BuildPixels(c, source, stored, expected);
        const std::string legacy =
            PixelFile(source.width, source.height, c.pixelFlags, c.bitCount, c.masks, stored);
        const DecodedImage image = test::DecodeOrFail(c.dxgiFormat != 0 ? ToDx10(legacy, c.dxgiFormat) : legacy);
        EXPECT_EQ(test::CompareImages(image, expected).largest, 0);
    }
}

// One 4 x 4 block of the given four-character code, or of a DX10 format with an alpha mode.
std::string OneBlock(const char* fourCc, const std::string& block, uint32_t dxgiFormat = 0, uint32_t alphaMode = 0)
{
    std::string file = FourCc<'D', 'X', 'T', '1'>(DdsFile("im-dxt1.dds")).substr(0, kLegacyEnd);
    file.replace(kFourCc, 4, fourCc);
    Put32(file, kWidth, 4);
    Put32(file, kHeight, 4);
    Put32(file, kMipmapCount, 1);
    file += block;
    return dxgiFormat != 0 ? ToDx10(file, dxgiFormat, alphaMode) : file;
}

std::vector<unsigned char> Repeated(std::vector<unsigned char> texel, int count)
{
    std::vector<unsigned char> pixels;
    for (int i = 0; i < count; ++i)
        pixels.insert(pixels.end(), texel.begin(), texel.end());
    return pixels;
}

// Premultiplied samples divided out, straight = stored x 255 / alpha to the nearest, worked by hand. BC2 block:
// every alpha nibble 8 (8 x 17 = 136), both colours 0x8410 (red and blue 16 of 31 -> 132, green 32 of 63 -> 130),
// every index 0: 132 x 255 / 136 = 247.5 -> 248, 130 x 255 / 136 = 243.75 -> 244. BC3 block: both alpha end
// points 68, both colours 0x2104 (4 of 31 -> 33, 8 of 63 -> 32): 33 x 255 / 68 = 123.75 -> 124, 32 x 255 / 68 = 120.
TEST(DdsDecoderTest, PremultipliedBlocksAreDividedOut)
{
    const std::string bc2 = std::string(8, '\x88') + test::Bytes({0x10, 0x84, 0x10, 0x84, 0, 0, 0, 0});
    const std::string bc3 = test::Bytes({68, 68, 0, 0, 0, 0, 0, 0, 0x04, 0x21, 0x04, 0x21, 0, 0, 0, 0});
    const struct
    {
        const char* description;
        std::string file;
        std::vector<unsigned char> texel;
    } cases[] = {
        {"DXT2", OneBlock("DXT2", bc2), {248, 244, 248, 136}},
        {"DXT3, straight", OneBlock("DXT3", bc2), {132, 130, 132, 136}},
        {"DXT4", OneBlock("DXT4", bc3), {124, 120, 124, 68}},
        {"DXT5, straight", OneBlock("DXT5", bc3), {33, 32, 33, 68}},
        {"BC2_UNORM premultiplied", OneBlock("DXT3", bc2, 74, 2), {248, 244, 248, 136}},
        {"BC3_UNORM premultiplied", OneBlock("DXT5", bc3, 77, 2), {124, 120, 124, 68}},
        {"BC3_UNORM straight", OneBlock("DXT5", bc3, 77, 1), {33, 32, 33, 68}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        test::ExpectPixels(test::DecodeOrFail(c.file), 4, 4, 4, Repeated(c.texel, 16));
    }
}

// picture-alpha.png premultiplied to the nearest, stored = straight x alpha / 255 +- 1/2, as DX10 B8G8R8A8 with
// the premultiplied alpha mode. Divided out, straight comes back within 255 / (2 x alpha) + 1/2: the stored
// sample's rounding, magnified by 255 / alpha, then the division's own rounding.
TEST(DdsDecoderTest, PremultipliedPixelsComeBackWithinTheirRounding)
{
    const DecodedImage source = test::DecodeFixtureImage("picture-alpha.png");
    std::vector<unsigned char> stored;
    for (size_t i = 0; i < source.pixels.size(); i += 4)
    {
        const unsigned alpha = source.pixels[i + 3];
        for (int c : {2, 1, 0})
            stored.push_back(static_cast<unsigned char>((source.pixels[i + c] * alpha + 127) / 255));
        stored.push_back(static_cast<unsigned char>(alpha));
    }
    const uint32_t masks[4] = {};
    const DecodedImage image =
        test::DecodeOrFail(ToDx10(PixelFile(source.width, source.height, kRgb, 32, masks, stored), 87, 2));
    ASSERT_EQ(image.pixels.size(), source.pixels.size());
    for (size_t i = 0; i < source.pixels.size(); ++i)
    {
        const int alpha = source.pixels[i - i % 4 + 3];
        if (alpha == 0 || i % 4 == 3)
            EXPECT_EQ(image.pixels[i], i % 4 == 3 ? alpha : stored[i - i % 4 + 2 - i % 4]) << i;
        else
            EXPECT_LE(std::abs(image.pixels[i] - source.pixels[i]), 255.0 / (2 * alpha) + 0.5) << i;
    }
}

// A volume of BC1 blocks, 32 x 32 and `depth` slices, from nv-bc1.dds: its top-left 32 x 32 as the first slice, the
// next blocks of the file as the others; `levels` levels, each holding the slices its depth keeps.
std::string BlockVolume(uint32_t depthField, int slices, uint32_t caps2, uint32_t levels)
{
    const std::string bc1 = DdsFile("nv-bc1.dds");
    std::string file = CropBlocks(bc1, 32, 32);
    Put32(file, kDepth, depthField);
    Put32(file, kCaps2, caps2);
    Put32(file, kMipmapCount, levels);
    uint64_t bytes = 0;
    for (uint32_t level = 0; level < levels; ++level)
        bytes += std::max(32u >> level >> 2, 1u) * std::max(32u >> level >> 2, 1u) * 8 *
                 std::max(slices >> level, 1);
    return file + bc1.substr(kLegacyEnd + 512, bytes - 512);
}

// Damage and unsupported variants, each made from a good file.
struct RefusedCase
{
    const char* file;
    std::string (*damage)(std::string);
    const char* reason;
};

template <size_t kAt, uint32_t kValue>
std::string Set(std::string file)
{
    Put32(file, kAt, kValue);
    return file;
}

template <size_t kAt, uint32_t kValue>
std::string SetDx10(std::string file)
{
    file = ToDx10(file, 71);
    Put32(file, kAt, kValue);
    return file;
}

template <uint32_t kFormat>
std::string Dx10Format(std::string file)
{
    return ToDx10(file, kFormat);
}

template <size_t kSize>
std::string Keep(std::string file)
{
    return file.substr(0, kSize);
}

template <size_t kCount>
std::string DropLast(std::string file)
{
    return file.substr(0, file.size() - kCount);
}

std::string Dx10CutShort(std::string file)
{
    return ToDx10(file, 71).substr(0, kLegacyEnd + 12);
}

std::string UnknownFourCc(std::string file)
{
    return file.replace(kFourCc, 4, "AB\x01" "D");
}

std::string VolumeCutShort(std::string)
{
    return DropLast<1>(BlockVolume(3, 3, 0x200000, 6));
}

std::string VolumeWithoutItsLastSlice(std::string)
{
    return DropLast<512>(BlockVolume(3, 3, 0x200000, 1));
}

// 64 slices allow 7 levels, 32 x 32 alone 6.
std::string DeepVolumeOfTooManyLevels(std::string)
{
    std::string file = BlockVolume(3, 3, 0x200000, 1);
    Put32(file, kDepth, 64);
    Put32(file, kMipmapCount, 8);
    return file;
}

const RefusedCase kRefusedCases[] = {
    {"im-dxt1.dds", Keep<100>, "DDS header truncated"},
    {"im-dxt1.dds", DropLast<1>, "DDS data truncated"},
    {"im-none.dds", DropLast<1>, "DDS data truncated"},
    {"im-dxt1-mipmaps.dds", DropLast<8>, "DDS data truncated"},
    {"nv-bc3.dds", Dx10CutShort, "DDS DX10 header truncated"},
    {"im-dxt1.dds", Set<kHeaderSize, 100>, "DDS header size 100 is not 124"},
    {"im-dxt1.dds", Set<kWidth, 0>, "image of 0 x 128 pixels holds none"},
    {"im-dxt1.dds", Set<kHeight, 0x80000000>, "image larger than the largest texture OpenGL supports"},
    {"im-dxt1.dds", Set<kWidth, 0x80000000>, "image larger than the largest texture OpenGL supports"},
    {"im-dxt1.dds", Set<kMipmapCount, 9>, "DDS mipmap count 9 exceeds the 8 levels of a 128 x 128 texture"},
    {"im-dxt1.dds", Set<kMipmapCount, 0xffffffff>,
     "DDS mipmap count 4294967295 exceeds the 8 levels of a 128 x 128 texture"},
    {"im-dxt1.dds", Set<kFourCc, 0x31435442>, "DDS four-character code \"BTC1\" is not supported"},
    {"im-dxt1.dds", UnknownFourCc, "DDS format code 1140933185 is not supported"},
    {"im-dxt1.dds", Set<kFourCc, 113>, "DDS format code 113 is not supported"},
    {"im-dxt1.dds", Set<kCaps2, 0xfe00>, "DDS cube maps are not supported"},
    {"im-dxt1.dds", Set<kDepth, 2>, "DDS data truncated"},
    {"nv-bc1.dds", VolumeCutShort, "DDS data truncated"},
    {"nv-bc1.dds", VolumeWithoutItsLastSlice, "DDS data truncated"},
    {"nv-bc1.dds", DeepVolumeOfTooManyLevels, "DDS mipmap count 8 exceeds the 7 levels of a 32 x 32 x 64 texture"},
    {"im-dxt1.dds", SetDx10<kMiscFlag, 0x4>, "DDS cube maps are not supported"},
    {"im-dxt1.dds", SetDx10<kDimension, 2>, "DDS 1D textures are not supported"},
    {"im-dxt1.dds", SetDx10<kDimension, 1>, "DDS resource dimension 1 is not supported"},
    {"im-dxt1.dds", SetDx10<kArraySize, 6>, "DDS texture arrays are not supported"},
    {"im-dxt1.dds", SetDx10<kArraySize, 0>, "DDS texture array of size 0 holds no texture"},
    {"im-dxt1.dds", Dx10Format<95>, "DDS BC6H textures are not supported"},
    {"im-dxt1.dds", Dx10Format<96>, "DDS BC6H textures are not supported"},
    {"im-dxt1.dds", Dx10Format<98>, "DDS BC7 textures are not supported"},
    {"im-dxt1.dds", Dx10Format<99>, "DDS BC7 textures are not supported"},
    {"im-dxt1.dds", Dx10Format<81>, "DDS DXGI format 81 is not supported"},
    {"im-dxt1.dds", Dx10Format<2>, "DDS DXGI format 2 is not supported"},
    {"im-none.dds", Set<kBitCount, 20>, "DDS pixels of 20 bits are not supported"},
    {"im-none.dds", Set<kBitCount, 64>, "DDS pixels of 64 bits are not supported"},
    {"im-none.dds", Set<kMasks, 0xff000000>, "DDS pixel mask 0xff000000 lies outside the 24 bits of a pixel"},
    {"im-none.dds", Set<kMasks, 0xf0f>, "DDS pixel mask 0xf0f of scattered bits is not supported"},
    {"im-none.dds", Set<kMasks, 0x1ffff>, "DDS pixel masks of more than 16 bits are not supported"},
    {"im-none.dds", Set<kPixelFlags, 0x20>, "DDS palette-indexed pixels are not supported"},
    {"im-none.dds", Set<kPixelFlags, 0x200>, "DDS YUV pixels are not supported"},
    {"im-none.dds", Set<kPixelFlags, kAlphaOnly>, "DDS alpha-only pixels without an alpha mask hold nothing"},
    {"im-none.dds", Set<kPixelFlags, 0x80000>, "DDS signed (bump map) pixels are not supported"},
    {"im-none.dds", Set<kPixelFlags, 0>, "DDS pixel format without masks or a four-character code is not supported"},
};

TEST(DdsDecoderTest, DamagedAndUnsupportedFilesAreRefused)
{
    for (const RefusedCase& c : kRefusedCases)
    {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(test::RefusalReason(c.damage(DdsFile(c.file))), c.reason);
    }
}

// On a GPU whose textures reach 32768 a side, the levels of a deep volume sum past 64 bits: 32768 x 29402 pixels of
// 4 bytes, 4196531057 slices and 3 levels hold 2^17 x 29402 x 4196531057 + 2^16 x 14701 x 2098265528 + 2^15 x
// 7350 x 1049132764 bytes, 2^64 exactly (worked in Python's integers): a sum that wrapped would pass a header alone.
TEST(DdsDecoderTest, DeepVolumesAreMeasuredWithoutWrapping)
{
    const uint32_t masks[4] = {0xff0000, 0xff00, 0xff, 0xff000000};
    std::string file = PixelFile(32768, 29402, kRgb | kAlphaPixels, 32, masks, {});
    Put32(file, kDepth, 4196531057u);
    Put32(file, kCaps2, 0x200000);
    Put32(file, kMipmapCount, 3);
    const ImageBytes in = {reinterpret_cast<const unsigned char*>(file.data()), file.size()};
    DecodedImage image;
    std::string reason;
    EXPECT_EQ(DecodeDds(in, 32768, image, reason), -1);
    EXPECT_EQ(reason, "DDS data truncated");
    EXPECT_TRUE(image.pixels.empty());
}

TEST(DdsDecoderTest, VolumesGiveTheirFirstSlice)
{
    const DecodedImage gimp = test::DecodeOrFail(DdsFile("gimp-volume.dds"));
    EXPECT_EQ(test::CompareImages(gimp, test::Crop(test::DecodeFixtureImage("picture.png"), 8, 8, 16, 16)).largest,
              0);
    const DecodedImage reference = test::Crop(test::DecodeFixtureImage("dds/nv-bc1.png"), 0, 0, 32, 32);
    const struct
    {
        const char* description;
        std::string file;
    } cases[] = {
        {"volume flag and depth", BlockVolume(3, 3, 0x200000, 1)},
        {"depth alone", BlockVolume(3, 3, 0, 1)},
        {"volume flag, depth 0", BlockVolume(0, 1, 0x200000, 1)},
        {"DX10 3D texture", SetDx10<kDimension, 4>(BlockVolume(3, 3, 0, 1))},
        {"mipmaps, each level its slices", BlockVolume(3, 3, 0x200000, 6)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(test::CompareImages(test::DecodeOrFail(c.file), reference).largest, 0);
    }
}
}
