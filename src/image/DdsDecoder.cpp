#include "DdsDecoder.h"

#include <cstdint>

#include "BlockCompression.h"
#include "DdsLayout.h"

namespace
{
using namespace dds;

constexpr uint32_t kCubeMap = 0x200;
constexpr uint32_t kVolume = 0x200000;
constexpr uint32_t kDx10Cube = 0x4;
constexpr uint32_t kTexture2d = 3;
constexpr uint32_t kTexture3d = 4;
constexpr uint32_t kAlphaModeMask = 0x7;
constexpr uint32_t kAlphaStraight = 1;
constexpr uint32_t kAlphaPremultiplied = 2;

// How level 0's bytes become pixels: 4 x 4 blocks, or pixels whose channels are whole bytes.
struct Layout
{
    bool blocks;
    BlockFormat block;
    int pixelBytes;
    int offsets[4]; // the byte of each channel within a pixel; -1 for a channel the file lacks, which is 0
    int channels;
    size_t dataStart;
};

struct BlockCodes
{
    BlockFormat format;
    int channels;
    const char* fourCcs[2];
    uint32_t dxgi[2];
};

const BlockCodes kBlockCodes[] = {
    {BlockFormat::Bc1, 3, {"DXT1", "DXT1"}, {71, 72}}, {BlockFormat::Bc2, 4, {"DXT2", "DXT3"}, {74, 75}},
    {BlockFormat::Bc3, 4, {"DXT4", "DXT5"}, {77, 78}}, {BlockFormat::Bc4, 1, {"ATI1", "BC4U"}, {80, 80}},
    {BlockFormat::Bc5, 3, {"ATI2", "BC5U"}, {83, 83}},
};

struct PixelCodes
{
    uint32_t dxgi[2];
    int pixelBytes;
    int channels;
    int offsets[4];
};

const PixelCodes kPixelCodes[] = {
    {{28, 29}, 4, 4, {0, 1, 2, 3}},
    {{87, 91}, 4, 4, {2, 1, 0, 3}},
    {{61, 61}, 1, 1, {0}},
    {{49, 49}, 2, 3, {0, 1, -1}},
};

struct Named
{
    uint32_t code;
    const char* name;
};

const Named kRefusedDxgi[] = {{95, "BC6H"}, {96, "BC6H"}, {98, "BC7"}, {99, "BC7"}};
const Named kRefusedPixelFlags[] = {{0x2, "alpha-only"}, {0x200, "YUV"}, {0x80000, "signed (bump map)"}};

Layout BlockLayout(const BlockCodes& codes, size_t dataStart)
{
    return {true, codes.format, 0, {}, codes.channels, dataStart};
}

int RefuseShape(const ImageBytes& in, bool dx10, std::string& reason)
{
    const uint32_t caps2 = in.U32(kCaps2);
    if ((caps2 & kCubeMap) != 0 || (dx10 && (in.U32(kMiscFlag) & kDx10Cube) != 0))
        reason = "DDS cube maps are not supported";
    else if ((caps2 & kVolume) != 0 || in.U32(kDepth) > 1 || (dx10 && in.U32(kDimension) == kTexture3d))
        reason = "DDS volume textures are not supported";
    else if (dx10 && in.U32(kDimension) != kTexture2d)
        reason = "DDS resource dimension " + std::to_string(in.U32(kDimension)) + " is not supported";
    else if (dx10 && in.U32(kArraySize) != 1)
        reason = in.U32(kArraySize) == 0 ? "DDS texture array of size 0 holds no texture"
                                         : "DDS texture arrays are not supported";
    else
        return 0;
    return -1;
}

// BC1 holds alpha only where the header says so: a straight or premultiplied alpha mode, or alpha pixels.
bool Bc1HasAlpha(const ImageBytes& in, bool dx10)
{
    if (dx10)
    {
        const uint32_t mode = in.U32(kMiscFlags2) & kAlphaModeMask;
        return mode == kAlphaStraight || mode == kAlphaPremultiplied;
    }
    return (in.U32(kPixelFlags) & kAlphaPixels) != 0;
}

int ChooseDxgi(const ImageBytes& in, Layout& layout, std::string& reason)
{
    const uint32_t format = in.U32(kDxgiFormat);
    for (const BlockCodes& codes : kBlockCodes)
        if (format == codes.dxgi[0] || format == codes.dxgi[1])
        {
            layout = BlockLayout(codes, kDx10End);
            return 0;
        }
    for (const PixelCodes& codes : kPixelCodes)
        if (format == codes.dxgi[0] || format == codes.dxgi[1])
        {
            layout = {false, BlockFormat::Bc1, codes.pixelBytes, {}, codes.channels, kDx10End};
            for (int c = 0; c < 4; ++c)
                layout.offsets[c] = codes.offsets[c];
            return 0;
        }
    reason = "DDS DXGI format " + std::to_string(format) + " is not supported";
    for (const Named& refused : kRefusedDxgi)
        if (format == refused.code)
            reason = std::string("DDS ") + refused.name + " textures are not supported";
    return -1;
}

int ChooseFourCc(const ImageBytes& in, Layout& layout, std::string& reason)
{
    const std::string fourCc(reinterpret_cast<const char*>(in.data + kFourCc), 4);
    for (const BlockCodes& codes : kBlockCodes)
        if (fourCc == codes.fourCcs[0] || fourCc == codes.fourCcs[1])
        {
            layout = BlockLayout(codes, kLegacyEnd);
            return 0;
        }
    bool printable = true;
    for (char c : fourCc)
        printable = printable && c >= 0x20 && c < 0x7f;
    // Direct3D 9 formats without a code of letters are numbers, such as 113 for 16-bit floating-point RGBA.
    reason = printable ? "DDS four-character code \"" + fourCc + "\" is not supported"
                       : "DDS format code " + std::to_string(in.U32(kFourCc)) + " is not supported";
    return -1;
}

// The byte a mask selects within a pixel, or -1 when it is not one whole byte of it.
int ByteOf(uint32_t mask, int pixelBytes)
{
    for (int b = 0; b < pixelBytes; ++b)
        if (mask == 0xffu << 8 * b)
            return b;
    return -1;
}

int ChooseMasks(const ImageBytes& in, Layout& layout, std::string& reason)
{
    const uint32_t flags = in.U32(kPixelFlags);
    const bool alpha = (flags & kAlphaPixels) != 0;
    // Red, green, blue and alpha masks, or luminance in the red mask and alpha.
    static const int kRgbMasks[] = {0, 1, 2, 3};
    static const int kLuminanceMasks[] = {0, 3};
    const int* masks = nullptr;
    if ((flags & kRgb) != 0)
    {
        masks = kRgbMasks;
        layout.channels = alpha ? 4 : 3;
    }
    else if ((flags & kLuminance) != 0)
    {
        masks = kLuminanceMasks;
        layout.channels = alpha ? 2 : 1;
    }
    else
    {
        reason = "DDS pixel format without masks or a four-character code is not supported";
        for (const Named& refused : kRefusedPixelFlags)
            if ((flags & refused.code) != 0)
                reason = std::string("DDS ") + refused.name + " pixels are not supported";
        return -1;
    }
    const uint32_t bitCount = in.U32(kBitCount);
    layout.blocks = false;
    layout.pixelBytes = bitCount % 8 == 0 && bitCount <= 32 ? static_cast<int>(bitCount / 8) : 0;
    layout.dataStart = kLegacyEnd;
    for (int c = 0; c < layout.channels; ++c)
    {
        layout.offsets[c] = ByteOf(in.U32(kMasks + 4 * masks[c]), layout.pixelBytes);
        if (layout.offsets[c] < 0)
            return Refuse("DDS pixel masks other than 8 bits per channel are not supported", reason);
    }
    return 0;
}

int ChooseLayout(const ImageBytes& in, Layout& layout, std::string& reason)
{
    const bool fourCc = (in.U32(kPixelFlags) & kFourCcFlag) != 0;
    const bool dx10 = fourCc && in.U32(kFourCc) == 0x30315844; // "DX10"
    if (dx10 && !in.Has(0, kDx10End))
        return Refuse("DDS DX10 header truncated", reason);
    if (RefuseShape(in, dx10, reason) != 0)
        return -1;
    if ((dx10 ? ChooseDxgi(in, layout, reason) : fourCc ? ChooseFourCc(in, layout, reason)
                                                        : ChooseMasks(in, layout, reason)) != 0)
        return -1;
    if (layout.blocks && layout.block == BlockFormat::Bc1 && Bc1HasAlpha(in, dx10))
        layout.channels = 4;
    return 0;
}

// Every level the header claims must be in the data, though only level 0 is read.
int CheckLevels(const ImageBytes& in, const Layout& layout, int width, int height, std::string& reason)
{
    const uint32_t claimed = in.U32(kMipmapCount);
    const long long levels = claimed == 0 ? 1 : claimed;
    const long long fullChain = FullMipmapChain(width, height);
    if (levels > fullChain)
    {
        reason = "DDS mipmap count " + std::to_string(levels) + " exceeds the " + std::to_string(fullChain) +
                 " levels of a " + std::to_string(width) + " x " + std::to_string(height) + " texture";
        return -1;
    }
    const uint64_t bytes = MipmapChainSize(width, height, levels, [&layout](uint64_t w, uint64_t h) {
        return layout.blocks ? BlockDataSize(w, h, BlockBytes(layout.block)) : w * h * layout.pixelBytes;
    });
    if (!in.Has(layout.dataStart, bytes))
        return Refuse("DDS data truncated", reason);
    return 0;
}

void DecodePixels(const ImageBytes& in, const Layout& layout, DecodedImage& image)
{
    const unsigned char* pixel = in.data + layout.dataStart;
    unsigned char* out = image.pixels.data();
    const size_t count = static_cast<size_t>(image.width) * image.height;
    for (size_t i = 0; i < count; ++i, pixel += layout.pixelBytes)
        for (int c = 0; c < image.channels; ++c)
            *out++ = layout.offsets[c] >= 0 ? pixel[layout.offsets[c]] : 0;
}
}

bool IsDds(const ImageBytes& in)
{
    return in.Starts("DDS ");
}

int DecodeDds(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    if (!in.Has(0, kLegacyEnd))
        return Refuse("DDS header truncated", reason);
    if (in.U32(kHeaderSize) != 124)
        return Refuse("DDS header size " + std::to_string(in.U32(kHeaderSize)) + " is not 124", reason);
    Layout layout = {};
    if (ChooseLayout(in, layout, reason) != 0 ||
        CheckImageSize(in.U32(kWidth), in.U32(kHeight), maxSide, reason) != 0 ||
        CheckLevels(in, layout, static_cast<int>(in.U32(kWidth)), static_cast<int>(in.U32(kHeight)), reason) != 0)
        return -1;
    StartImage(static_cast<int>(in.U32(kWidth)), static_cast<int>(in.U32(kHeight)), layout.channels, image);
    if (layout.blocks)
        DecodeBlockRows(in.data + layout.dataStart, BlockBytes(layout.block), 4,
                        [&layout](const unsigned char* block, unsigned char* rgba) {
                            DecodeBlock(layout.block, block, rgba);
                        },
                        image);
    else
        DecodePixels(in, layout, image);
    return 0;
}
