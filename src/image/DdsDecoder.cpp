#include "DdsDecoder.h"

#include <algorithm>
#include <cstdint>

#include "BlockCompression.h"
#include "DdsLayout.h"
#include "DdsPixelFormat.h"
#include "PackedPixels.h"

namespace
{
using namespace dds;

constexpr uint32_t kCubeMap = 0x200;
constexpr uint32_t kVolume = 0x200000;
constexpr uint32_t kDx10Cube = 0x4;
constexpr uint32_t kTexture1d = 2;
constexpr uint32_t kTexture2d = 3;
constexpr uint32_t kTexture3d = 4;

// The texture's shape: cube maps, 1D textures and arrays refused; a volume's level 0 holds `depth` slices, of
// which the first is the picture.
int ReadDepth(const ImageBytes& in, bool dx10, long long& depth, std::string& reason)
{
    const uint32_t caps2 = in.U32(kCaps2);
    const uint32_t dimension = dx10 ? in.U32(kDimension) : kTexture2d;
    if ((caps2 & kCubeMap) != 0 || (dx10 && (in.U32(kMiscFlag) & kDx10Cube) != 0))
        return Refuse("DDS cube maps are not supported", reason);
    if (dimension == kTexture1d)
        return Refuse("DDS 1D textures are not supported", reason);
    if (dimension != kTexture2d && dimension != kTexture3d)
        return Refuse("DDS resource dimension " + std::to_string(dimension) + " is not supported", reason);
    if (dx10 && in.U32(kArraySize) != 1)
        return Refuse(in.U32(kArraySize) == 0 ? "DDS texture array of size 0 holds no texture"
                                              : "DDS texture arrays are not supported",
                      reason);
    const bool volume = (caps2 & kVolume) != 0 || in.U32(kDepth) > 1 || dimension == kTexture3d;
    depth = volume ? std::max<long long>(in.U32(kDepth), 1) : 1;
    return 0;
}

// Every level the header claims must be in the data, though only the first slice of level 0 is read: a volume's
// level n holds depth / 2^n slices, at least one.
int CheckLevels(const ImageBytes& in, const DdsPixelFormat& layout, long long width, long long height,
                long long depth, std::string& reason)
{
    const uint32_t claimed = in.U32(kMipmapCount);
    const long long levels = claimed == 0 ? 1 : claimed;
    const long long fullChain = FullMipmapChain(std::max(width, depth), height);
    if (levels > fullChain)
    {
        reason = "DDS mipmap count " + std::to_string(levels) + " exceeds the " + std::to_string(fullChain) +
                 " levels of a " + std::to_string(width) + " x " + std::to_string(height) +
                 (depth > 1 ? " x " + std::to_string(depth) : std::string()) + " texture";
        return -1;
    }
    long long level = 0; // the chain's sizes are asked for level by level
    const uint64_t bytes = MipmapChainSize(width, height, levels, [&](uint64_t w, uint64_t h) {
        const uint64_t slice =
            layout.blocks ? BlockDataSize(w, h, BlockBytes(layout.block)) : w * h * layout.pixelBytes;
        const uint64_t slices = std::max(depth >> level++, 1LL);
        // A level past the data counts as just past it, so that a deep volume's sum cannot wrap round 64 bits.
        return slices > in.size / slice ? in.size + 1 : slice * slices;
    });
    if (!in.Has(layout.dataStart, bytes))
        return Refuse("DDS data truncated", reason);
    return 0;
}

// BC1 is RGBA where the header declares alpha or a block of level 0 gives a texel its transparent entry; a DX10
// header that declares the alpha opaque keeps RGB, those texels black.
int Bc1Channels(const ImageBytes& in, bool dx10, const DdsPixelFormat& layout, uint64_t blocks)
{
    const uint32_t mode = dx10 ? in.U32(kMiscFlags2) & kAlphaModeMask : 0;
    const bool declared = dx10 ? mode == kAlphaStraight || mode == kAlphaPremultiplied
                               : (in.U32(kPixelFlags) & kAlphaPixels) != 0;
    if (declared)
        return 4;
    if (mode == kAlphaOpaque)
        return 3;
    const unsigned char* block = in.data + layout.dataStart;
    for (uint64_t i = 0; i < blocks; ++i, block += BlockBytes(BlockFormat::Bc1))
        if (Bc1UsesTransparency(block))
            return 4;
    return 3;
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
    const bool dx10 = (in.U32(kPixelFlags) & kFourCcFlag) != 0 && in.U32(kFourCc) == 0x30315844; // "DX10"
    if (dx10 && !in.Has(0, kDx10End))
        return Refuse("DDS DX10 header truncated", reason);
    const long long width = in.U32(kWidth);
    const long long height = in.U32(kHeight);
    long long depth = 1;
    DdsPixelFormat layout = {};
    if (ReadDepth(in, dx10, depth, reason) != 0 || ChooseDdsPixelFormat(in, dx10, layout, reason) != 0 ||
        CheckImageSize(width, height, maxSide, reason) != 0 ||
        CheckLevels(in, layout, width, height, depth, reason) != 0)
        return -1;
    if (layout.blocks && layout.block == BlockFormat::Bc1)
        layout.channels = Bc1Channels(in, dx10, layout, BlockDataSize(width, height, 1));
    StartImage(static_cast<int>(width), static_cast<int>(height), layout.channels, image);
    if (layout.blocks)
        DecodeBlockRows(in.data + layout.dataStart, BlockBytes(layout.block), 4,
                        [&layout](const unsigned char* block, unsigned char* rgba) {
                            DecodeBlock(layout.block, block, rgba);
                        },
                        image);
    else
        UnpackPixels(in.data + layout.dataStart, layout.pixelBytes, layout.fields, layout.lacking, image);
    if (layout.premultiplied && image.channels % 2 == 0)
        DivideOutAlpha(image);
    return 0;
}
