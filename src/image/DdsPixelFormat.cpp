#include "DdsPixelFormat.h"

#include <cstdint>
#include <cstdio>

#include "DdsLayout.h"

namespace
{
using namespace dds;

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

// What the masks of a pixel format are: red, green, blue and alpha; luminance (in the red mask) and alpha; or
// alpha alone, which reads as white with that alpha, as GIMP opens it.
enum class MaskUse
{
    kColour,
    kLuminance,
    kAlphaOnly,
};

struct PixelCodes
{
    uint32_t dxgi;
    MaskUse use;
    uint32_t bitCount;
    uint32_t masks[4];
};

// DXGI's uncompressed formats as the masks of a legacy header; the first-named channel in the lowest bits.
const PixelCodes kPixelCodes[] = {
    {28, MaskUse::kColour, 32, {0xff, 0xff00, 0xff0000, 0xff000000}},          // R8G8B8A8_UNORM
    {29, MaskUse::kColour, 32, {0xff, 0xff00, 0xff0000, 0xff000000}},          // R8G8B8A8_UNORM_SRGB
    {87, MaskUse::kColour, 32, {0xff0000, 0xff00, 0xff, 0xff000000}},          // B8G8R8A8_UNORM
    {91, MaskUse::kColour, 32, {0xff0000, 0xff00, 0xff, 0xff000000}},          // B8G8R8A8_UNORM_SRGB
    {88, MaskUse::kColour, 32, {0xff0000, 0xff00, 0xff, 0}},                   // B8G8R8X8_UNORM
    {93, MaskUse::kColour, 32, {0xff0000, 0xff00, 0xff, 0}},                   // B8G8R8X8_UNORM_SRGB
    {24, MaskUse::kColour, 32, {0x3ff, 0xffc00, 0x3ff00000, 0xc0000000}},      // R10G10B10A2_UNORM
    {35, MaskUse::kColour, 32, {0xffff, 0xffff0000, 0, 0}},                    // R16G16_UNORM
    {85, MaskUse::kColour, 16, {0xf800, 0x7e0, 0x1f, 0}},                      // B5G6R5_UNORM
    {86, MaskUse::kColour, 16, {0x7c00, 0x3e0, 0x1f, 0x8000}},                 // B5G5R5A1_UNORM
    {115, MaskUse::kColour, 16, {0xf00, 0xf0, 0xf, 0xf000}},                   // B4G4R4A4_UNORM
    {49, MaskUse::kColour, 16, {0xff, 0xff00, 0, 0}},                          // R8G8_UNORM
    {56, MaskUse::kLuminance, 16, {0xffff, 0, 0, 0}},                          // R16_UNORM
    {61, MaskUse::kLuminance, 8, {0xff, 0, 0, 0}},                             // R8_UNORM
    {65, MaskUse::kAlphaOnly, 8, {0, 0, 0, 0xff}},                             // A8_UNORM
};

struct Named
{
    uint32_t code;
    const char* name;
};

const Named kRefusedDxgi[] = {{95, "BC6H"}, {96, "BC6H"}, {98, "BC7"}, {99, "BC7"}};
const Named kRefusedPixelFlags[] = {{0x20, "palette-indexed"}, {0x200, "YUV"}, {0x80000, "signed (bump map)"}};

DdsPixelFormat BlockLayout(const BlockCodes& codes, size_t dataStart)
{
    return {true, codes.format, 0, {}, 0, codes.channels, false, dataStart};
}

bool Premultiplied(const ImageBytes& in, bool dx10)
{
    return dx10 && (in.U32(kMiscFlags2) & kAlphaModeMask) == kAlphaPremultiplied;
}

std::string Hex(uint32_t value)
{
    char text[11];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// The field a mask selects: one run of at most 16 bits inside the pixel; none for a mask of 0.
int FieldOf(uint32_t mask, uint32_t bitCount, PixelField& field, std::string& reason)
{
    field = {0, 0};
    if (mask == 0)
        return 0;
    if (bitCount < 32 && mask >> bitCount != 0)
        return Refuse("DDS pixel mask " + Hex(mask) + " lies outside the " + std::to_string(bitCount) +
                          " bits of a pixel",
                      reason);
    while ((mask >> field.shift & 1) == 0)
        ++field.shift;
    while (field.shift + field.bits < 32 && (mask >> (field.shift + field.bits) & 1) != 0)
        ++field.bits;
    if (static_cast<uint64_t>(mask) >> (field.shift + field.bits) != 0)
        return Refuse("DDS pixel mask " + Hex(mask) + " of scattered bits is not supported", reason);
    if (field.bits > 16)
        return Refuse("DDS pixel masks of more than 16 bits are not supported", reason);
    return 0;
}

// Pixels of 8 to 32 bits, each channel of the image a mask's field; alpha where the format has an alpha mask and,
// for colour and luminance, the header says the pixels hold alpha.
int MaskLayout(MaskUse use, uint32_t bitCount, const uint32_t masks[4], bool alphaPixels, DdsPixelFormat& layout,
               std::string& reason)
{
    if (bitCount == 0 || bitCount > 32 || bitCount % 8 != 0)
        return Refuse("DDS pixels of " + std::to_string(bitCount) + " bits are not supported", reason);
    // The mask of each channel of the image in turn; -1 for none.
    static const int kColourOrder[] = {0, 1, 2, 3};
    static const int kLuminanceOrder[] = {0, 3};
    static const int kAlphaOnlyOrder[] = {-1, 3};
    if (use == MaskUse::kAlphaOnly && masks[3] == 0)
        return Refuse("DDS alpha-only pixels without an alpha mask hold nothing", reason);
    const bool alpha = alphaPixels && masks[3] != 0;
    const int* order = use == MaskUse::kColour      ? kColourOrder
                       : use == MaskUse::kLuminance ? kLuminanceOrder
                                                    : kAlphaOnlyOrder;
    layout.channels = use == MaskUse::kColour ? 3 + alpha : use == MaskUse::kLuminance ? 1 + alpha : 2;
    layout.lacking = use == MaskUse::kAlphaOnly ? 255 : 0;
    layout.blocks = false;
    layout.pixelBytes = static_cast<int>(bitCount / 8);
    for (int c = 0; c < layout.channels; ++c)
        if (FieldOf(order[c] < 0 ? 0 : masks[order[c]], bitCount, layout.fields[c], reason) != 0)
            return -1;
    return 0;
}

int ChooseDxgi(const ImageBytes& in, DdsPixelFormat& layout, std::string& reason)
{
    const uint32_t format = in.U32(kDxgiFormat);
    for (const BlockCodes& codes : kBlockCodes)
        if (format == codes.dxgi[0] || format == codes.dxgi[1])
        {
            layout = BlockLayout(codes, kDx10End);
            return 0;
        }
    layout.dataStart = kDx10End;
    for (const PixelCodes& codes : kPixelCodes)
        if (format == codes.dxgi)
            return MaskLayout(codes.use, codes.bitCount, codes.masks, true, layout, reason);
    reason = "DDS DXGI format " + std::to_string(format) + " is not supported";
    for (const Named& refused : kRefusedDxgi)
        if (format == refused.code)
            reason = std::string("DDS ") + refused.name + " textures are not supported";
    return -1;
}

int ChooseFourCc(const ImageBytes& in, DdsPixelFormat& layout, std::string& reason)
{
    const std::string fourCc(reinterpret_cast<const char*>(in.data + kFourCc), 4);
    for (const BlockCodes& codes : kBlockCodes)
        if (fourCc == codes.fourCcs[0] || fourCc == codes.fourCcs[1])
        {
            layout = BlockLayout(codes, kLegacyEnd);
            layout.premultiplied = fourCc == "DXT2" || fourCc == "DXT4";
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

int ChooseMasks(const ImageBytes& in, DdsPixelFormat& layout, std::string& reason)
{
    const uint32_t flags = in.U32(kPixelFlags);
    uint32_t masks[4];
    for (int c = 0; c < 4; ++c)
        masks[c] = in.U32(kMasks + 4 * c);
    layout.dataStart = kLegacyEnd;
    const bool alpha = (flags & kAlphaPixels) != 0;
    if ((flags & kRgb) != 0)
        return MaskLayout(MaskUse::kColour, in.U32(kBitCount), masks, alpha, layout, reason);
    if ((flags & kLuminance) != 0)
        return MaskLayout(MaskUse::kLuminance, in.U32(kBitCount), masks, alpha, layout, reason);
    if ((flags & kAlphaOnly) != 0)
        return MaskLayout(MaskUse::kAlphaOnly, in.U32(kBitCount), masks, true, layout, reason);
    reason = "DDS pixel format without masks or a four-character code is not supported";
    for (const Named& refused : kRefusedPixelFlags)
        if ((flags & refused.code) != 0)
            reason = std::string("DDS ") + refused.name + " pixels are not supported";
    return -1;
}
} // namespace

int ChooseDdsPixelFormat(const ImageBytes& in, bool dx10, DdsPixelFormat& layout, std::string& reason)
{
    const bool fourCc = (in.U32(kPixelFlags) & kFourCcFlag) != 0;
    if ((dx10 ? ChooseDxgi(in, layout, reason) : fourCc ? ChooseFourCc(in, layout, reason)
                                                        : ChooseMasks(in, layout, reason)) != 0)
        return -1;
    layout.premultiplied = layout.premultiplied || Premultiplied(in, dx10);
    return 0;
}
