#pragma once
// What the image decoders share: the encoded bytes, the refusal, the bit widening and narrowing, the size check a
// header must pass before pixels are allocated, the decoded image's start, the walk over 4 x 4 blocks and the size
// of a mipmap chain.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "DecodedImage.h"

// An encoded image in memory. Has() bounds every read; the field readers themselves do not check, so a decoder
// asks Has() for a whole header or record first.
struct ImageBytes
{
    const unsigned char* data;
    size_t size;

    bool Has(size_t at, size_t count) const { return at <= size && count <= size - at; }
    bool Starts(const char* signature) const
    {
        const size_t length = std::strlen(signature);
        return Has(0, length) && std::memcmp(data, signature, length) == 0;
    }
    // Little-endian fields.
    unsigned U16(size_t at) const { return data[at] | data[at + 1] << 8; }
    uint32_t U32(size_t at) const { return U16(at) | static_cast<uint32_t>(U16(at + 2)) << 16; }
    int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
    uint64_t U64(size_t at) const { return U32(at) | static_cast<uint64_t>(U32(at + 4)) << 32; }
    // Big-endian fields.
    unsigned BigU16(size_t at) const { return data[at] << 8 | data[at + 1]; }
    uint32_t BigU32(size_t at) const { return static_cast<uint32_t>(BigU16(at)) << 16 | BigU16(at + 2); }
};

// A field of 1 to 8 bits widened to 8 by bit replication, so that none maps to 0 and all to 255.
inline unsigned WidenToByte(unsigned field, int bits)
{
    unsigned wide = field << (8 - bits);
    for (int filled = bits; filled < 8; filled += bits)
        wide |= field << (8 - bits) >> filled;
    return wide;
}

// A field of 9 to 16 bits rounded to the nearest 8-bit value.
inline unsigned char RoundToByte(unsigned field, int bits)
{
    const unsigned top = (1u << bits) - 1;
    return static_cast<unsigned char>((field * 255u + top / 2) / top);
}

// Which samples of an RGB or RGBA pixel an image of 1 to 4 channels keeps: grey takes red, alpha comes last.
inline const int* KeptSamples(int channels)
{
    static const int kPicks[5][4] = {{}, {0}, {0, 3}, {0, 1, 2}, {0, 1, 2, 3}};
    return kPicks[channels];
}

// Gives the reason of a refusal; -1, the decoders' failure.
inline int Refuse(const std::string& why, std::string& reason)
{
    reason = why;
    return -1;
}

// The picture size a header claims: 0 when it holds pixels and fits in a texture; -1 with the reason.
int CheckImageSize(long long width, long long height, int maxSide, std::string& reason);

// Straight colour for an image whose alpha is its last channel (2 or 4 channels). DivideOutAlpha: colour stored
// multiplied by alpha; UnmatteFromWhite: colour stored blended over white. Each sample rounds to the nearest value,
// so low alpha keeps what its 8 bits allow; a fully transparent pixel keeps its stored colour.
void DivideOutAlpha(DecodedImage& image);
void UnmatteFromWhite(DecodedImage& image);

// An image of C, M, Y, K (and alpha) samples turned to RGB (and alpha): each colour is what its ink and black leave
// of white, rounded down as libtiff and ImageMagick do. `remaining` samples count what is left (255 no ink, the inverted form of CMYK JPEGs), the others the
// ink laid down (TIFF's).
void InksToRgb(DecodedImage& image, bool remaining);

// Mirrors an image in place: its columns left for right, its rows top for bottom, or both.
void MirrorImage(bool columns, bool rows, DecodedImage& image);

// Gives the image its sides and channel count, and room for its pixels.
void StartImage(int width, int height, int channels, DecodedImage& image);

// Writes one block of 4 x 4 texels (rows of four, texelChannels bytes a texel, the image's channels first) with
// its top left corner at (left, top), keeping the part inside the picture.
void PlaceBlock(const unsigned char* texels, int texelChannels, int left, int top, DecodedImage& image);

// Bytes of the 4 x 4 blocks covering a picture of these sides, each side rounded up to whole blocks.
uint64_t BlockDataSize(uint64_t width, uint64_t height, size_t blockBytes);

// Blocks of blockBytes each, stored in rows from the left, the top row first, into a started image:
// decode(block, texels) gives one block's 16 texels of texelChannels bytes, of which the part inside the picture is
// kept. blocks holds BlockDataSize bytes.
template <typename DecodeOne>
void DecodeBlockRows(const unsigned char* blocks, size_t blockBytes, int texelChannels, DecodeOne decode,
                     DecodedImage& image)
{
    unsigned char texels[64];
    for (int top = 0; top < image.height; top += 4)
        for (int left = 0; left < image.width; left += 4, blocks += blockBytes)
        {
            decode(blocks, texels);
            PlaceBlock(texels, texelChannels, left, top, image);
        }
}

// Levels of a full mipmap chain for these sides: level 0, then one for each halving of the longer side down to 1.
long long FullMipmapChain(long long width, long long height);

// Bytes of the first `levels` levels of a chain from width x height, each side halved down to 1; levelSize(width,
// height) gives one level's.
template <typename LevelSize>
uint64_t MipmapChainSize(long long width, long long height, long long levels, LevelSize levelSize)
{
    uint64_t bytes = 0;
    for (long long level = 0; level < levels; ++level)
        bytes += levelSize(std::max(width >> level, 1LL), std::max(height >> level, 1LL));
    return bytes;
}
