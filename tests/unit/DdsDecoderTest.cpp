// DDS textures through DecodeImage: block files against the reference tools' decodes, pixel files against the
// pictures they were made from, and damaged headers refused with their reason.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ImageFixture.h"
#include "TestSupport.h"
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

// The given channels of an image, in order; -1 gives a channel of 0.
DecodedImage Pick(const DecodedImage& from, const std::vector<int>& channels)
{
    DecodedImage image;
    image.width = from.width;
    image.height = from.height;
    image.channels = static_cast<int>(channels.size());
    for (size_t i = 0; i < static_cast<size_t>(from.width) * from.height; ++i)
        for (int c : channels)
            image.pixels.push_back(c < 0 ? 0 : from.pixels[i * from.channels + c]);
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
const std::vector<int> kRedGreen = {0, 1, -1};

struct BlockCase
{
    const char* file;
    const char* reference;
    std::vector<int> referenceChannels; // of the reference decode, which the decoded image must equal
    const char* source;
    std::vector<int> sourceChannels;
    double sourceMean; // bound on the mean difference from the source picture: the compression's error
};

// Our palette entries truncate as both tools' decoders do, so the decodes agree exactly. The source bounds are
// the measured compression error rounded up: 4:4 to 16:1 blocks of a picture of smooth gradients and hard edges.
// BC1 with the transparent entry dropped to RGB shows black where the picture is more than half transparent.
const BlockCase kBlockCases[] = {
    {"im-dxt1.dds", "im-dxt1.png", kRgb3, "picture.png", kRgb3, 1.2},
    {"im-dxt1-mipmaps.dds", "im-dxt1.png", kRgb3, "picture.png", kRgb3, 1.2},
    {"im-dxt5-alpha.dds", "im-dxt5-alpha.png", kRgba4, "picture-alpha.png", kRgba4, 0.9},
    {"nv-bc1.dds", "nv-bc1.png", kRgb3, "picture.png", kRgb3, 1.0},
    {"nv-bc1a.dds", "nv-bc1a.png", kRgb3, "picture-alpha.png", kRgb3, 40},
    {"nv-bc2.dds", "nv-bc2.png", kRgba4, "picture-alpha.png", kRgba4, 2.0},
    {"nv-bc3.dds", "nv-bc3.png", kRgba4, "picture-alpha.png", kRgba4, 1.0},
    {"nv-bc4.dds", "nv-bc4.png", kGrey, "picture-grey.png", kGrey, 0.1},
    {"nv-bc5.dds", "nv-bc5.png", kRgb3, "picture.png", kRedGreen, 0.1},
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
        const test::ImageDifference source =
            test::CompareImages(image, Pick(test::DecodeFixtureImage(c.source), c.sourceChannels));
        EXPECT_LT(source.mean, c.sourceMean);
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

const RenamedCase kRenamedCases[] = {
    {"DXT1 with alpha pixels", "nv-bc1a.dds", AlphaPixels, "nv-bc1a.png", kRgba4},
    {"DXT2", "nv-bc2.dds", FourCc<'D', 'X', 'T', '2'>, "nv-bc2.png", kRgba4},
    {"DXT4", "nv-bc3.dds", FourCc<'D', 'X', 'T', '4'>, "nv-bc3.png", kRgba4},
    {"BC4U", "nv-bc4.dds", FourCc<'B', 'C', '4', 'U'>, "nv-bc4.png", kGrey},
    {"BC5U", "nv-bc5.dds", FourCc<'B', 'C', '5', 'U'>, "nv-bc5.png", kRgb3},
    {"BC1_UNORM", "nv-bc1.dds", Dx10<71>, "nv-bc1.png", kRgb3},
    {"BC1_UNORM straight alpha", "nv-bc1a.dds", Dx10<71, 1>, "nv-bc1a.png", kRgba4},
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

// Pixel files built from a picture: its channels stored in the file's order, read back in the image's.
struct PixelCase
{
    const char* description;
    const char* source;
    uint32_t dxgiFormat; // 0: a legacy header with the flags, bit count and masks below
    uint32_t pixelFlags;
    uint32_t bitCount;
    uint32_t masks[4];
    std::vector<int> stored;   // the source's channels in the file's byte order; -1 a byte of 0
    std::vector<int> expected; // the source's channels the image must hold
};

const PixelCase kPixelCases[] = {
    {"RGB", "picture.png", 0, kRgb, 24, {0xff, 0xff00, 0xff0000, 0}, {0, 1, 2}, kRgb3},
    {"BGRX", "picture.png", 0, kRgb, 32, {0xff0000, 0xff00, 0xff, 0}, {2, 1, 0, -1}, kRgb3},
    {"RGBA", "picture-alpha.png", 0, kRgb | kAlphaPixels, 32, {0xff, 0xff00, 0xff0000, 0xff000000}, kRgba4, kRgba4},
    {"ARGB", "picture-alpha.png", 0, kRgb | kAlphaPixels, 32, {0xff00, 0xff0000, 0xff000000, 0xff}, {3, 0, 1, 2},
     kRgba4},
    {"luminance", "picture-grey.png", 0, kLuminance, 8, {0xff, 0, 0, 0}, kGrey, kGrey},
    {"luminance and alpha", "picture-alpha.png", 0, kLuminance | kAlphaPixels, 16, {0xff, 0, 0, 0xff00}, {0, 3},
     {0, 3}},
    {"R8G8B8A8_UNORM", "picture-alpha.png", 28, 0, 0, {}, kRgba4, kRgba4},
    {"R8G8B8A8_UNORM_SRGB", "picture-alpha.png", 29, 0, 0, {}, kRgba4, kRgba4},
    {"B8G8R8A8_UNORM", "picture-alpha.png", 87, 0, 0, {}, {2, 1, 0, 3}, kRgba4},
    {"B8G8R8A8_UNORM_SRGB", "picture-alpha.png", 91, 0, 0, {}, {2, 1, 0, 3}, kRgba4},
    {"R8_UNORM", "picture-grey.png", 61, 0, 0, {}, kGrey, kGrey},
    {"R8G8_UNORM", "picture.png", 49, 0, 0, {}, {0, 1}, kRedGreen},
};

TEST(DdsDecoderTest, PixelFilesMatchTheirPictures)
{
    for (const PixelCase& c : kPixelCases)
    {
        SCOPED_TRACE(c.description);
        const DecodedImage source = test::DecodeFixtureImage(c.source);
        const std::string legacy =
            PixelFile(source.width, source.height, c.pixelFlags, c.bitCount, c.masks, Pick(source, c.stored).pixels);
        const DecodedImage image = test::DecodeOrFail(c.dxgiFormat != 0 ? ToDx10(legacy, c.dxgiFormat) : legacy);
        EXPECT_EQ(test::CompareImages(image, Pick(source, c.expected)).largest, 0);
    }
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

std::string Rgb565(std::string)
{
    const uint32_t masks[4] = {0xf800, 0x7e0, 0x1f, 0};
    return PixelFile(4, 4, kRgb, 16, masks, std::vector<unsigned char>(32));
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
    {"im-dxt1.dds", Set<kCaps2, 0x200000>, "DDS volume textures are not supported"},
    {"im-dxt1.dds", Set<kDepth, 2>, "DDS volume textures are not supported"},
    {"im-dxt1.dds", SetDx10<kMiscFlag, 0x4>, "DDS cube maps are not supported"},
    {"im-dxt1.dds", SetDx10<kDimension, 4>, "DDS volume textures are not supported"},
    {"im-dxt1.dds", SetDx10<kDimension, 2>, "DDS resource dimension 2 is not supported"},
    {"im-dxt1.dds", SetDx10<kArraySize, 6>, "DDS texture arrays are not supported"},
    {"im-dxt1.dds", SetDx10<kArraySize, 0>, "DDS texture array of size 0 holds no texture"},
    {"im-dxt1.dds", Dx10Format<95>, "DDS BC6H textures are not supported"},
    {"im-dxt1.dds", Dx10Format<96>, "DDS BC6H textures are not supported"},
    {"im-dxt1.dds", Dx10Format<98>, "DDS BC7 textures are not supported"},
    {"im-dxt1.dds", Dx10Format<99>, "DDS BC7 textures are not supported"},
    {"im-dxt1.dds", Dx10Format<81>, "DDS DXGI format 81 is not supported"},
    {"im-dxt1.dds", Dx10Format<2>, "DDS DXGI format 2 is not supported"},
    {"im-none.dds", Rgb565, "DDS pixel masks other than 8 bits per channel are not supported"},
    {"im-none.dds", Set<kBitCount, 20>, "DDS pixel masks other than 8 bits per channel are not supported"},
    {"im-none.dds", Set<kMasks, 0xff000000>, "DDS pixel masks other than 8 bits per channel are not supported"},
    {"im-none.dds", Set<kPixelFlags, 0x200>, "DDS YUV pixels are not supported"},
    {"im-none.dds", Set<kPixelFlags, 0x2>, "DDS alpha-only pixels are not supported"},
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
}
