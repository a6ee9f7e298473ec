#include "PvrDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "Etc1Block.h"
#include "PackedPixels.h"
#include "PvrtcDecoder.h"

namespace
{
constexpr size_t kHeaderSize = 52;

// Version 3 names a pixel format by its channels' letters and their bit counts.
constexpr uint64_t Named(const char (&letters)[5], int b0, int b1, int b2, int b3)
{
    return static_cast<uint64_t>(static_cast<unsigned char>(letters[0])) |
           static_cast<uint64_t>(static_cast<unsigned char>(letters[1])) << 8 |
           static_cast<uint64_t>(static_cast<unsigned char>(letters[2])) << 16 |
           static_cast<uint64_t>(static_cast<unsigned char>(letters[3])) << 24 | static_cast<uint64_t>(b0) << 32 |
           static_cast<uint64_t>(b1) << 40 | static_cast<uint64_t>(b2) << 48 | static_cast<uint64_t>(b3) << 56;
}

// An uncompressed pixel is a little-endian word of 1 to 4 bytes, each channel a field of it: 8-bit channels in the
// order named, packed 16-bit ones with the first named in the most significant bits.
struct PixelLayout
{
    unsigned legacyType;
    uint64_t named[2]; // the version-3 formats that are this one; 0 for none
    int bytes, channels;
    PixelField fields[4];
};

const PixelLayout kLayouts[] = {
    {0x12, {Named("rgba", 8, 8, 8, 8), 0}, 4, 4, {{0, 8}, {8, 8}, {16, 8}, {24, 8}}},
    {0x1A, {Named("bgra", 8, 8, 8, 8), 0}, 4, 4, {{16, 8}, {8, 8}, {0, 8}, {24, 8}}},
    {0x15, {Named("rgb\0", 8, 8, 8, 0), 0}, 3, 3, {{0, 8}, {8, 8}, {16, 8}}},
    {0x16, {Named("l\0\0\0", 8, 0, 0, 0), Named("i\0\0\0", 8, 0, 0, 0)}, 1, 1, {{0, 8}}},
    {0x17, {Named("la\0\0", 8, 8, 0, 0), 0}, 2, 2, {{0, 8}, {8, 8}}},
    {0x13, {Named("rgb\0", 5, 6, 5, 0), 0}, 2, 3, {{11, 5}, {5, 6}, {0, 5}}},
    {0x11, {Named("rgba", 5, 5, 5, 1), 0}, 2, 4, {{11, 5}, {6, 5}, {1, 5}, {0, 1}}},
    {0x10, {Named("rgba", 4, 4, 4, 4), 0}, 2, 4, {{12, 4}, {8, 4}, {4, 4}, {0, 4}}},
};

enum class Coding
{
    kPixels,
    kPvrtc,
    kEtc1
};

// What level 0 holds and where.
struct Level
{
    long long width, height;
    long long mipmaps;
    long long storedLevels; // the levels whose data must be there: version 3 counts level 0 among its mipmaps
    Coding coding;
    const PixelLayout* layout; // kPixels
    int bitsPerPixel;          // kPvrtc
    int channels;
    size_t at;      // where its data begins
    uint64_t bytes; // of data the file holds from there
    bool premultiplied;
};

// Version 3's compressed formats by their codes from 4, after the four PVRTC ones (ETC1, 6, is read); ASTC's follow.
const char* const kCompressed[] = {"PVRTC-II 2bpp", "PVRTC-II 4bpp", "ETC1",        "DXT1",    "DXT2",     "DXT3",
                                   "DXT4",          "DXT5",          "BC4",         "BC5",     "BC6",      "BC7",
                                   "UYVY",          "YUY2",          "1-bit",       "RGB9E5",  "RGBG8888", "GRGB8888",
                                   "ETC2 RGB",      "ETC2 RGBA",     "ETC2 RGB A1", "EAC R11", "EAC RG11"};
constexpr unsigned kFirstAstc = 27, kEndAstc = 51;
constexpr unsigned kEtc1 = 6;

const char* const kChannelTypes[] = {"unsigned normalised byte",
                                     "signed normalised byte",
                                     "unsigned byte",
                                     "signed byte",
                                     "unsigned normalised short",
                                     "signed normalised short",
                                     "unsigned short",
                                     "signed short",
                                     "unsigned normalised int",
                                     "signed normalised int",
                                     "unsigned int",
                                     "signed int",
                                     "float",
                                     "unsigned float"};
constexpr unsigned kUnsignedByteNorm = 0, kUnsignedShortNorm = 4;

// Version 3's flag for colour stored multiplied by alpha.
constexpr uint32_t kPremultiplied = 0x2;

// Legacy flags.
constexpr uint32_t kTwiddled = 0x200, kCubeMap = 0x1000, kVolume = 0x4000, kAlpha = 0x8000;

int ReadLegacyHeader(const ImageBytes& in, Level& level, std::string& reason)
{
    if (!in.Has(0, kHeaderSize))
        return Refuse("PVR header truncated", reason);
    const uint32_t flags = in.U32(16);
    if ((flags & kCubeMap) != 0)
        return Refuse("PVR cube maps are not supported", reason);
    if ((flags & kVolume) != 0)
        return Refuse("PVR volume textures are not supported", reason);
    if (in.U32(48) > 1)
        return Refuse("PVR texture arrays are not supported", reason);
    const unsigned type = flags & 0xFF;
    // The legacy count is read either way by writers, but its data length covers whatever they stored.
    level = {in.U32(8), in.U32(4), in.U32(12), 1, Coding::kPixels, nullptr, 0, 0, kHeaderSize, in.U32(20), false};
    if (type == 0x18 || type == 0x19)
    {
        level.coding = Coding::kPvrtc;
        level.bitsPerPixel = type == 0x18 ? 2 : 4;
        level.channels = (flags & kAlpha) != 0 ? 4 : 3;
    }
    for (const PixelLayout& layout : kLayouts)
        if (layout.legacyType == type)
            level.layout = &layout;
    if (level.coding == Coding::kPixels && level.layout == nullptr)
    {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", type);
        return Refuse(std::string("PVR pixel type ") + code + " is not supported", reason);
    }
    if (level.layout != nullptr && (flags & kTwiddled) != 0)
        return Refuse("twiddled PVR pixels are not supported", reason);
    // The data length the header gives must be there.
    if (!in.Has(kHeaderSize, level.bytes))
        return Refuse("PVR data truncated", reason);
    return 0;
}

int ReadCompressedFormat(unsigned code, Level& level, std::string& reason)
{
    if (code <= 3)
    {
        level.coding = Coding::kPvrtc;
        level.bitsPerPixel = code < 2 ? 2 : 4;
        level.channels = code % 2 == 0 ? 3 : 4;
        return 0;
    }
    if (code == kEtc1)
    {
        level.coding = Coding::kEtc1;
        level.channels = 3;
        return 0;
    }
    if (code - 4 < std::size(kCompressed))
        return Refuse(std::string("PVR ") + kCompressed[code - 4] + " textures are not supported", reason);
    if (code >= kFirstAstc && code < kEndAstc)
        return Refuse("PVR ASTC textures are not supported", reason);
    return Refuse("unknown PVR compressed format " + std::to_string(code), reason);
}

// An uncompressed format's name as version 3 spells it, e.g. "r16g16b16a16".
std::string FormatName(uint64_t format)
{
    std::string name;
    for (int i = 0; i < 4; ++i)
    {
        const unsigned letter = format >> (8 * i) & 0xFF, bits = format >> (32 + 8 * i) & 0xFF;
        if (letter != 0)
            name += (letter >= 'a' && letter <= 'z' ? std::string(1, static_cast<char>(letter)) : "?") +
                    std::to_string(bits);
    }
    return name;
}

int ReadUncompressedFormat(uint64_t format, unsigned channelType, Level& level, std::string& reason)
{
    for (const PixelLayout& layout : kLayouts)
        if (layout.named[0] == format || layout.named[1] == format)
            level.layout = &layout;
    if (level.layout == nullptr)
        return Refuse("PVR pixel format " + FormatName(format) + " is not supported", reason);
    if (channelType == kUnsignedByteNorm || channelType == kUnsignedShortNorm)
        return 0;
    if (channelType < std::size(kChannelTypes))
        return Refuse(std::string("PVR channels of type ") + kChannelTypes[channelType] + " are not supported", reason);
    return Refuse("unknown PVR channel type " + std::to_string(channelType), reason);
}

int ReadVersion3Header(const ImageBytes& in, Level& level, std::string& reason)
{
    if (!in.Has(0, kHeaderSize))
        return Refuse("PVR header truncated", reason);
    if (in.U32(32) > 1)
        return Refuse("PVR volume textures are not supported", reason);
    if (in.U32(36) > 1)
        return Refuse("PVR texture arrays are not supported", reason);
    if (in.U32(40) > 1)
        return Refuse("PVR cube maps are not supported", reason);
    const uint64_t metadata = in.U32(48);
    if (!in.Has(kHeaderSize, metadata))
        return Refuse("PVR metadata truncated", reason);
    const size_t at = kHeaderSize + metadata;
    level = {in.U32(28), in.U32(24), in.U32(44), std::max<long long>(in.U32(44), 1), Coding::kPixels, nullptr, 0, 0,
             at, in.size - at, (in.U32(4) & kPremultiplied) != 0};
    const uint64_t format = in.U64(8);
    if (format >> 32 == 0)
        return ReadCompressedFormat(static_cast<unsigned>(format), level, reason);
    return ReadUncompressedFormat(format, in.U32(20), level, reason);
}

// A level has at most as many levels below it as its longer side has bits.
int CheckMipmaps(const Level& level, std::string& reason)
{
    if (level.mipmaps <= FullMipmapChain(level.width, level.height))
        return 0;
    return Refuse("PVR mipmap count " + std::to_string(level.mipmaps) + " is more than a " +
                      std::to_string(level.width) + " x " + std::to_string(level.height) + " texture has",
                  reason);
}

uint64_t LevelSize(const Level& level, long long width, long long height)
{
    switch (level.coding)
    {
    case Coding::kPvrtc:
        return PvrtcDataSize(width, height, level.bitsPerPixel);
    case Coding::kEtc1:
        return Etc1DataSize(width, height);
    case Coding::kPixels:
        break;
    }
    return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * level.layout->bytes;
}

// Level 0 and the mipmaps after it that the header says are stored.
uint64_t StoredSize(const Level& level)
{
    return MipmapChainSize(level.width, level.height, level.storedLevels,
                           [&level](long long width, long long height) { return LevelSize(level, width, height); });
}

} // namespace

bool IsPvr(const ImageBytes& in)
{
    return in.Starts("PVR\x03") ||
           (in.Has(0, 48) && in.U32(0) == kHeaderSize && std::memcmp(in.data + 44, "PVR!", 4) == 0);
}

int DecodePvr(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    Level level = {};
    if ((in.Starts("PVR\x03") ? ReadVersion3Header(in, level, reason) : ReadLegacyHeader(in, level, reason)) != 0)
        return -1;
    if (CheckImageSize(level.width, level.height, maxSide, reason) != 0 || CheckMipmaps(level, reason) != 0)
        return -1;
    if (level.coding == Coding::kPvrtc && !PvrtcSidesHeld(level.width, level.height))
        return Refuse("PVRTC sides must be powers of two", reason);
    if (level.layout != nullptr)
        level.channels = level.layout->channels;
    if (StoredSize(level) > level.bytes)
        return Refuse("PVR data truncated", reason);
    StartImage(static_cast<int>(level.width), static_cast<int>(level.height), level.channels, image);
    const unsigned char* data = in.data + level.at;
    if (level.coding == Coding::kPvrtc)
        DecodePvrtc(data, level.bitsPerPixel, image);
    else if (level.coding == Coding::kEtc1)
        DecodeEtc1Image(data, image);
    else
        UnpackPixels(data, level.layout->bytes, level.layout->fields, 0, image);
    if (level.premultiplied && image.channels % 2 == 0)
        DivideOutAlpha(image);
    return 0;
}
