#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ImageFixture.h"
#include "TestSupport.h"

namespace
{
// A version-3 file: header, metadata, data.
struct Version3
{
    uint64_t format;
    unsigned width, height;
    std::string data;
    unsigned channelType = 0;
    unsigned depth = 1, surfaces = 1, faces = 1, mipmaps = 1;
    std::string metadata = {};
    unsigned flags = 0;

    std::string Bytes() const
    {
        std::string file = "PVR\x03" + test::LittleEndian(flags, 4) + test::LittleEndian(format, 8);
        for (uint64_t field : {0u, channelType, height, width, depth, surfaces, faces, mipmaps})
            file += test::LittleEndian(field, 4);
        file += test::LittleEndian(metadata.size(), 4);
        return file + metadata + data;
    }
};

// A legacy file: the 52-byte header with "PVR!" at 44, then data.
struct Legacy
{
    unsigned flags; // the pixel type in the low byte
    unsigned width, height;
    std::string data;
    unsigned mipmaps = 0, surfaces = 1;
    long long dataLength = -1; // the data's own length unless set

    std::string Bytes() const
    {
        std::string file;
        for (uint64_t field : {52u, height, width, mipmaps, flags})
            file += test::LittleEndian(field, 4);
        file += test::LittleEndian(dataLength < 0 ? data.size() : static_cast<uint64_t>(dataLength), 4);
        // Bits per pixel and the channel masks, which the pixel type makes redundant.
        file += std::string(20, '\0') + "PVR!" + test::LittleEndian(surfaces, 4);
        return file + data;
    }
};

// A version-3 uncompressed format: up to four channel letters and their bit counts.
uint64_t Named(const std::string& letters, std::vector<int> bits)
{
    uint64_t format = 0;
    for (size_t i = 0; i < letters.size(); ++i)
        format |= static_cast<uint64_t>(static_cast<unsigned char>(letters[i])) << (8 * i) |
                  static_cast<uint64_t>(bits[i]) << (32 + 8 * i);
    return format;
}

std::vector<int> Pixels(const DecodedImage& image)
{
    return std::vector<int>(image.pixels.begin(), image.pixels.end());
}

// --- Uncompressed pixels -------------------------------------------------------------------------------------

// A channel of 8 bits cut to its top `bits` and widened back by bit replication.
int Quantised(int value, int bits)
{
    const int kept = value >> (8 - bits);
    int wide = 0;
    for (int at = 8 - bits; at > -bits; at -= bits)
        wide |= at >= 0 ? kept << at : kept >> -at;
    return wide;
}

struct PixelType
{
    const char* letters;
    std::vector<int> bits;
    unsigned legacyType; // 0: version 3 only
};

const PixelType kPixelTypes[] = {
    {"rgba", {8, 8, 8, 8}, 0x12},
    {"bgra", {8, 8, 8, 8}, 0x1A},
    {"rgb", {8, 8, 8}, 0x15},
    {"l", {8}, 0x16},
    {"i", {8}, 0},
    {"la", {8, 8}, 0x17},
    {"rgb", {5, 6, 5}, 0x13},
    {"rgba", {5, 5, 5, 1}, 0x11},
    {"rgba", {4, 4, 4, 4}, 0x10},
};

// The source of a type's pixels: the picture in RGB, RGBA, or grey with the RGBA picture's alpha.
DecodedImage SourceFor(const PixelType& type)
{
    const std::string letters = type.letters;
    const bool alpha = letters.find('a') != std::string::npos;
    if (letters[0] != 'l' && letters[0] != 'i')
        return test::DecodeFixtureImage(alpha ? "picture-alpha.png" : "picture.png");
    return alpha ? test::GreyWithAlpha() : test::DecodeFixtureImage("picture-grey.png");
}

// The source channel a letter names: grey is the first, alpha the last.
int SourceChannel(char letter, int channels)
{
    return letter == 'a' ? channels - 1 : letter == 'g' ? 1 : letter == 'b' ? 2 : 0;
}

// The pixels in the type's layout: 8-bit channels as bytes in the order named; narrower ones packed in a
// little-endian 16-bit word with the first named in the most significant bits. Also what they must decode to.
std::string Pack(const PixelType& type, const DecodedImage& source, DecodedImage& expected)
{
    const std::string letters = type.letters;
    const bool packed = type.bits[0] != 8;
    expected = {source.width, source.height, source.channels, source.pixels};
    std::string data;
    for (size_t p = 0; p < source.pixels.size(); p += source.channels)
    {
        unsigned word = 0;
        for (size_t i = 0; i < letters.size(); ++i)
        {
            const int channel = SourceChannel(letters[i], source.channels);
            const int value = source.pixels[p + channel];
            expected.pixels[p + channel] = static_cast<unsigned char>(Quantised(value, type.bits[i]));
            if (packed)
                word = word << type.bits[i] | value >> (8 - type.bits[i]);
            else
                data += static_cast<char>(value);
        }
        if (packed)
            data += test::LittleEndian(word, 2);
    }
    return data;
}

TEST(PvrDecoderTest, UncompressedPixelsOfEveryTypeInBothHeaders)
{
    for (const PixelType& type : kPixelTypes)
    {
        SCOPED_TRACE(type.letters + std::to_string(type.bits.size() > 1 ? type.bits[1] : type.bits[0]));
        const DecodedImage source = SourceFor(type);
        DecodedImage expected;
        const std::string data = Pack(type, source, expected);
        std::vector<std::string> files = {
            Version3{Named(type.letters, type.bits), 128, 128, data}.Bytes(),
            // Packed types as the 16-bit unsigned normalised channels they are.
            Version3{Named(type.letters, type.bits), 128, 128, data, type.bits[0] == 8 ? 0u : 4u}.Bytes(),
        };
        if (type.legacyType != 0)
            files.push_back(Legacy{type.legacyType, 128, 128, data}.Bytes());
        for (const std::string& file : files)
            EXPECT_EQ(test::CompareImages(test::DecodeOrFail(file), expected).largest, 0);
    }
}

TEST(PvrDecoderTest, PackedWordsPutTheFirstChannelHighest)
{
    // Single pixels, each a little-endian word.
    const struct
    {
        unsigned legacyType;
        unsigned word;
        std::vector<int> pixel;
    } cases[] = {
        {0x13, 0xF800, {255, 0, 0}},      {0x13, 0x001F, {0, 0, 255}},      {0x13, 0x0841, {8, 8, 8}},
        {0x13, 0x07E0, {0, 255, 0}},      {0x11, 0x0001, {0, 0, 0, 255}},   {0x11, 0x07C0, {0, 255, 0, 0}},
        {0x10, 0x1234, {17, 34, 51, 68}}, {0x10, 0xF00F, {255, 0, 0, 255}},
    };
    for (const auto& c : cases)
    {
        const std::string word = test::LittleEndian(c.word, 2);
        EXPECT_EQ(Pixels(test::DecodeOrFail(Legacy{c.legacyType, 1, 1, word}.Bytes())), c.pixel) << std::hex << c.word;
    }
}

TEST(PvrDecoderTest, Version3DataFollowsTheMetadata)
{
    Version3 file{Named("rgb", {8, 8, 8}), 2, 1, "\x01\x02\x03\x04\x05\x06"};
    file.metadata = std::string(20, '\x7F');
    EXPECT_EQ(Pixels(test::DecodeOrFail(file.Bytes())), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// Version 3's flag 0x2: colour multiplied by alpha, divided out to the nearest, straight = stored x 255 / alpha,
// worked by hand: 64 x 255 / 128 = 127.5 -> 128, 128 -> 255; 30 x 255 / 51 = 150; alpha 0 keeps what is stored.
// Without the flag, and where there is no alpha, the samples stay as stored.
TEST(PvrDecoderTest, Version3PremultipliedColourIsDividedOut)
{
    const std::string rgba = test::Bytes({64, 128, 0, 128, 30, 30, 30, 51, 9, 9, 9, 0});
    const std::string rgb = test::Bytes({64, 128, 0, 30, 30, 30, 9, 9, 9});
    const struct
    {
        Version3 file;
        unsigned flags;
        std::vector<int> pixels;
    } cases[] = {
        {{Named("rgba", {8, 8, 8, 8}), 3, 1, rgba}, 0, {64, 128, 0, 128, 30, 30, 30, 51, 9, 9, 9, 0}},
        {{Named("rgba", {8, 8, 8, 8}), 3, 1, rgba}, 0x2, {128, 255, 0, 128, 150, 150, 150, 51, 9, 9, 9, 0}},
        {{Named("rgb", {8, 8, 8}), 3, 1, rgb}, 0x2, {64, 128, 0, 30, 30, 30, 9, 9, 9}},
    };
    for (const auto& c : cases)
    {
        Version3 file = c.file;
        file.flags = c.flags;
        EXPECT_EQ(Pixels(test::DecodeOrFail(file.Bytes())), c.pixels) << file.format << ", flags " << c.flags;
    }
}

// Level 0 comes first; the 1 x 1 level after it is there but not read.
TEST(PvrDecoderTest, Version3MipmapsFollowLevelZero)
{
    Version3 file{Named("rgb", {8, 8, 8}), 2, 1, "\x01\x02\x03\x04\x05\x06\x07\x08\x09"};
    file.mipmaps = 2;
    EXPECT_EQ(Pixels(test::DecodeOrFail(file.Bytes())), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(PvrDecoderTest, Version3Etc1MatchesEtc1tool)
{
    // The PKM fixtures' blocks, in the same order, under a version-3 header (compressed format 6).
    for (const char* name : {"picture", "crop5x3"})
    {
        SCOPED_TRACE(name);
        const DecodedImage reference = test::DecodeFixtureImage(std::string("pkm/") + name + "-etc1tool.png");
        const std::string blocks =
            test::ReadFile(test::Fixture("images", std::string("pkm/") + name + ".pkm")).substr(16);
        const Version3 file{6, static_cast<unsigned>(reference.width), static_cast<unsigned>(reference.height), blocks};
        EXPECT_EQ(test::CompareImages(test::DecodeOrFail(file.Bytes()), reference).largest, 0);
    }
}

// --- PVRTC ---------------------------------------------------------------------------------------------------

// Colours as a block holds them: bit 15 set for opaque RGB, clear for translucent ARGB; colour A has one bit less
// of blue, as bit 0 of the colour word is the block's mode.
unsigned OpaqueA(unsigned r5, unsigned g5, unsigned b4)
{
    return 0x8000 | r5 << 10 | g5 << 5 | b4 << 1;
}
unsigned OpaqueB(unsigned r5, unsigned g5, unsigned b5)
{
    return 0x8000 | r5 << 10 | g5 << 5 | b5;
}
unsigned TranslucentA(unsigned a3, unsigned r4, unsigned g4, unsigned b3)
{
    return a3 << 12 | r4 << 8 | g4 << 4 | b3 << 1;
}
unsigned TranslucentB(unsigned a3, unsigned r4, unsigned g4, unsigned b4)
{
    return a3 << 12 | r4 << 8 | g4 << 4 | b4;
}

// A block: the modulation word, then the colour word with colour B above colour A and the mode bit.
std::string PvrtcBlock(unsigned modulation, unsigned colourA, unsigned colourB, bool mode = false)
{
    return test::LittleEndian(modulation, 4) + test::LittleEndian(colourB << 16 | colourA | (mode ? 1 : 0), 4);
}

std::string Repeated(const std::string& block, int count)
{
    std::string blocks;
    for (int i = 0; i < count; ++i)
        blocks += block;
    return blocks;
}

// Version 3's PVRTC formats: 0 and 1 at 2 bpp, 2 and 3 at 4 bpp, the odd ones with alpha.
std::string PvrtcFile(int bitsPerPixel, bool alpha, unsigned width, unsigned height, const std::string& blocks)
{
    return Version3{static_cast<uint64_t>((bitsPerPixel == 4 ? 2 : 0) + (alpha ? 1 : 0)), width, height, blocks}
        .Bytes();
}

// The first channel of a row.
std::vector<int> Reds(const DecodedImage& image, int y)
{
    std::vector<int> reds;
    for (int x = 0; x < image.width; ++x)
        reds.push_back(test::PixelAt(image, x, y)[0]);
    return reds;
}

TEST(PvrtcDecoderTest, UniformGridsDecodeToTheirColours)
{
    // Widened as the format blends them (5-bit colour, 4-bit alpha), then to 8 bits: 4-bit blue 5 is 5-bit 10,
    // 82; 3-bit alpha 3 is 4-bit 6, 102; translucent alpha 7 is 14, 238, never opaque.
    const struct
    {
        unsigned a, b;
        std::vector<int> expectedA, expectedB;
    } cases[] = {
        {OpaqueA(31, 0, 5), OpaqueB(0, 16, 31), {255, 0, 82, 255}, {0, 132, 255, 255}},
        {TranslucentA(3, 8, 15, 5), TranslucentB(7, 0, 1, 15), {140, 255, 181, 102}, {0, 16, 255, 238}},
    };
    for (const auto& c : cases)
        for (int bitsPerPixel : {2, 4})
            for (bool alpha : {false, true})
                for (unsigned modulation : {0u, 0xFFFFFFFFu}) // all colour A, all colour B (2 bpp: direct)
                {
                    SCOPED_TRACE(std::to_string(bitsPerPixel) + " bpp, modulation " + std::to_string(modulation));
                    std::vector<int> expected = modulation == 0 ? c.expectedA : c.expectedB;
                    expected.resize(alpha ? 4 : 3);
                    // 16 x 8: 4 x 2 blocks at 4 bpp, 2 x 2 at 2.
                    const std::string block = PvrtcBlock(modulation, c.a, c.b);
                    const DecodedImage image = test::DecodeOrFail(
                        PvrtcFile(bitsPerPixel, alpha, 16, 8, Repeated(block, bitsPerPixel == 4 ? 8 : 4)));
                    for (int y = 0; y < image.height; ++y)
                        for (int x = 0; x < image.width; ++x)
                            ASSERT_EQ(test::PixelAt(image, x, y), expected) << x << ", " << y;
                }
}

// Black A and white B: m eighths of the way is 255 x m / 8, rounded down as the modulation's blend rounds.
int BlackToWhite(int eighths)
{
    return 255 * eighths / 8;
}

TEST(PvrtcDecoderTest, FourBppWeightsAndPunchThrough)
{
    const unsigned black = OpaqueA(0, 0, 0), white = OpaqueB(31, 31, 31);
    // Pixel x's weight code is x, 2 bits a pixel from the lowest, rows of four.
    unsigned byColumn = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            byColumn |= static_cast<unsigned>(x) << (2 * (y * 4 + x));
    const struct
    {
        bool punchThrough;
        std::vector<int> eighths, alpha; // by weight code
    } cases[] = {
        // Codes 0 to 3: 0, 3, 5 and 8 eighths, 0, 95 (765 / 8), 159 (1275 / 8) and 255.
        {false, {0, 3, 5, 8}, {255, 255, 255, 255}},
        // Punch-through: 0, 4, 4 and 8 (127 = 1020 / 8), code 2 transparent.
        {true, {0, 4, 4, 8}, {255, 255, 0, 255}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.punchThrough ? "punch-through" : "four weights");
        // 2 x 2 blocks.
        const std::string block = PvrtcBlock(byColumn, black, white, c.punchThrough);
        const DecodedImage image = test::DecodeOrFail(PvrtcFile(4, true, 8, 8, Repeated(block, 4)));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                const int grey = BlackToWhite(c.eighths[x % 4]);
                EXPECT_EQ(test::PixelAt(image, x, y), (std::vector<int>{grey, grey, grey, c.alpha[x % 4]}))
                    << x << ", " << y;
            }
    }
}

// Colours A and B come to 8 bits from their bilinear blend at 5 bits of colour and 4 of alpha, in sixteenths at 4
// bpp: the sum s of weight x value is 8s / 16 + s / 64 for colour and 16s / 16 + s / 16 for alpha, each part rounded
// down, as replication widens a whole value. The modulation then blends them in eighths, rounding down.
TEST(PvrtcDecoderTest, FourBppBlendsUpscaledColoursThenModulates)
{
    // Block (0, 0), first in the data, holds translucent A: alpha 5 -> 10, red 9 -> 19, green 2 -> 4 and blue 6 ->
    // 27 of 5 bits (11011); the other three opaque black, alpha 15. B is white everywhere, and every weight 3 / 8:
    // a pixel is (5 A + 3 x 255) / 8.
    const std::string translucent = PvrtcBlock(0x55555555, TranslucentA(5, 9, 2, 6), OpaqueB(31, 31, 31));
    const std::string black = PvrtcBlock(0x55555555, OpaqueA(0, 0, 0), OpaqueB(31, 31, 31));
    const DecodedImage image = test::DecodeOrFail(PvrtcFile(4, true, 8, 8, translucent + Repeated(black, 3)));
    const struct
    {
        int x, y;
        std::vector<int> rgba;
    } cases[] = {
        // At the block's centre 16 x (0, 0): A = (156, 33, 222, 170), bit replication of (19, 4, 27, 10); (780 +
        // 765) / 8, (165 + 765) / 8, (1110 + 765) / 8, (850 + 765) / 8.
        {2, 2, {193, 116, 234, 201}},
        // 9 x (0, 0) + 3 x (1, 0) + 3 x (0, 1) + 1 x (1, 1): s = (171, 36, 243, 90 + 7 x 15); A = (85 + 2, 18 + 0,
        // 121 + 3, 195 + 12) = (87, 18, 124, 207); (435 + 765) / 8, (90 + 765) / 8, (620 + 765) / 8, (1035 + 765) / 8.
        {3, 3, {150, 106, 173, 225}},
        // Halfway round the edges to the other three: 4 x (0, 0) + 12 x black; s = (76, 16, 108, 40 + 180); A = (38 +
        // 1, 8 + 0, 54 + 1, 220 + 13); (195 + 765) / 8, (40 + 765) / 8, (275 + 765) / 8, (1165 + 765) / 8.
        {0, 0, {120, 100, 130, 241}},
        // 12 x (0, 0) + 4 x (1, 0), wrapping from the left; s = (228, 48, 324, 120 + 60); A = (114 + 3, 24 + 0,
        // 162 + 5, 180 + 11); (585 + 765) / 8, (120 + 765) / 8, (835 + 765) / 8, (955 + 765) / 8.
        {1, 2, {168, 110, 200, 215}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::PixelAt(image, c.x, c.y), c.rgba) << c.x << ", " << c.y;
}

// 2 bpp interpolated: the 2-bit codes of the checkerboard's pixels, x + y even, by row: 1, 2, 3 and 0, for 3, 5, 8
// and 0 eighths, but the first one's, at (0, 0), and the centre's, at (4, 2), given.
unsigned Interpolated(unsigned first, unsigned centre)
{
    const unsigned rows[4] = {1, 2, 3, 0};
    unsigned word = 0;
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned k = 0; k < 4; ++k)
            word |= (y == 0 && k == 0 ? first : y == 2 && k == 2 ? centre : rows[y]) << (2 * (y * 4 + k));
    return word;
}

// The eighths of each pixel of one block, by row.
using BlockEighths = std::vector<std::vector<int>>;

void ExpectBlock(const DecodedImage& image, int left, const BlockEighths& eighths)
{
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(test::PixelAt(image, left + x, y)[0], BlackToWhite(eighths[y % 4][x])) << left + x << ", " << y;
}

TEST(PvrtcDecoderTest, TwoBppModesAndTheirFlags)
{
    // 2 x 2 equal blocks, black A, white B, so that a neighbour past a block's edge is the same block's across.
    // Averaged pixels: of all four neighbours (l + r + u + d + 2) / 4, of a pair (p + q + 1) / 2. The first code's
    // lowest bit is a flag, clear for all four; set, the centre's lowest bit is one too, set for the vertical pair.
    // A code whose lowest bit is a flag weighs its top bit twice: 0 or 8.
    const struct
    {
        const char* name;
        bool interpolated;
        unsigned first, centre;
        BlockEighths eighths;
    } cases[] = {
        // First 10: 8; the centre keeps both bits, 01: 3.
        // Row 0: x 1, 7: (8 + 3 + 0 + 5 + 2) / 4 = 4; x 3, 5: (3 + 3 + 0 + 5 + 2) / 4 = 3.
        // Row 1: x 0: (5 + 5 + 8 + 8 + 2) / 4 = 7; x 2, 6: (5 + 5 + 3 + 8 + 2) / 4 = 5;
        //        x 4: (5 + 5 + 3 + 3 + 2) / 4 = 4.
        // Row 2: x 1, 7: (8 + 8 + 5 + 0 + 2) / 4 = 5; x 3, 5: (8 + 3 + 5 + 0 + 2) / 4 = 4.
        // Row 3: x 0: (0 + 0 + 8 + 8 + 2) / 4 = 4; x 2, 6: (0 + 0 + 8 + 3 + 2) / 4 = 3;
        //        x 4: (0 + 0 + 3 + 3 + 2) / 4 = 2.
        {"all four, first 10, centre 01",
         true,
         2,
         1,
         {{8, 4, 3, 3, 3, 3, 3, 4}, {7, 5, 5, 5, 4, 5, 5, 5}, {8, 5, 8, 4, 3, 4, 8, 5}, {4, 0, 3, 0, 2, 0, 3, 0}}},
        // First 00: 0; centre 10: 5.
        // Row 0: x 1, 7: (0 + 3 + 0 + 5 + 2) / 4 = 2; x 3, 5: 3 as above.
        // Row 1: x 0: (5 + 5 + 0 + 8 + 2) / 4 = 5; x 2, 6: 5; x 4: (5 + 5 + 3 + 5 + 2) / 4 = 5.
        // Row 2: x 1, 7: 5; x 3, 5: (8 + 5 + 5 + 0 + 2) / 4 = 5.
        // Row 3: x 0: (0 + 0 + 8 + 0 + 2) / 4 = 2; x 2, 6: 3; x 4: (0 + 0 + 5 + 3 + 2) / 4 = 2.
        {"all four, first 00, centre 10",
         true,
         0,
         2,
         {{0, 2, 3, 3, 3, 3, 3, 2}, {5, 5, 5, 5, 5, 5, 5, 5}, {8, 5, 8, 5, 5, 5, 8, 5}, {2, 0, 3, 0, 2, 0, 3, 0}}},
        // First 11: 8; centre 00: 0, horizontal.
        // Row 0: x 1, 7: (8 + 3 + 1) / 2 = 6; x 3, 5: (3 + 3 + 1) / 2 = 3. Row 1: (5 + 5 + 1) / 2 = 5.
        // Row 2: x 1, 7: (8 + 8 + 1) / 2 = 8; x 3, 5: (8 + 0 + 1) / 2 = 4. Row 3: 0.
        {"horizontal, first 11, centre 00",
         true,
         3,
         0,
         {{8, 6, 3, 3, 3, 3, 3, 6}, {5, 5, 5, 5, 5, 5, 5, 5}, {8, 8, 8, 4, 0, 4, 8, 8}, {0, 0, 0, 0, 0, 0, 0, 0}}},
        // First 01: 0; centre 10: 8, horizontal.
        // Row 0: x 1, 7: (0 + 3 + 1) / 2 = 2. Row 2: (8 + 8 + 1) / 2 = 8 throughout.
        {"horizontal, first 01, centre 10",
         true,
         1,
         2,
         {{0, 2, 3, 3, 3, 3, 3, 2}, {5, 5, 5, 5, 5, 5, 5, 5}, {8, 8, 8, 8, 8, 8, 8, 8}, {0, 0, 0, 0, 0, 0, 0, 0}}},
        // First 11: 8; centre 01: 0, vertical.
        // Row 0: x odd: (0 + 5 + 1) / 2 = 3, row 3 above it. Row 2: x odd: (5 + 0 + 1) / 2 = 3.
        // Row 1: x 0: (8 + 8 + 1) / 2 = 8; x 2, 6: (3 + 8 + 1) / 2 = 6; x 4: (3 + 0 + 1) / 2 = 2.
        // Row 3: x 0: (8 + 8 + 1) / 2 = 8, row 0 below it; x 2, 6: (8 + 3 + 1) / 2 = 6; x 4: (0 + 3 + 1) / 2 = 2.
        {"vertical, first 11, centre 01",
         true,
         3,
         1,
         {{8, 3, 3, 3, 3, 3, 3, 3}, {8, 5, 6, 5, 2, 5, 6, 5}, {8, 3, 8, 3, 0, 3, 8, 3}, {8, 0, 6, 0, 2, 0, 6, 0}}},
        // First 01: 0; centre 11: 8, vertical.
        // Row 1: x 0: (0 + 8 + 1) / 2 = 4; x 2, 4, 6: (3 + 8 + 1) / 2 = 6.
        // Row 3: x 0: (8 + 0 + 1) / 2 = 4; x 2, 4, 6: (8 + 3 + 1) / 2 = 6.
        {"vertical, first 01, centre 11",
         true,
         1,
         3,
         {{0, 3, 3, 3, 3, 3, 3, 3}, {4, 5, 6, 5, 6, 5, 6, 5}, {8, 3, 8, 3, 8, 3, 8, 3}, {4, 0, 6, 0, 6, 0, 6, 0}}},
        // The same word read a bit a pixel, no flags: bytes 0x55, 0xAA, 0xEF (codes 3, 3, 2, 3) and 0, lowest first.
        {"direct",
         false,
         1,
         2,
         {{8, 0, 8, 0, 8, 0, 8, 0}, {0, 8, 0, 8, 0, 8, 0, 8}, {8, 8, 8, 8, 0, 8, 8, 8}, {0, 0, 0, 0, 0, 0, 0, 0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string block =
            PvrtcBlock(Interpolated(c.first, c.centre), OpaqueA(0, 0, 0), OpaqueB(31, 31, 31), c.interpolated);
        const DecodedImage image = test::DecodeOrFail(PvrtcFile(2, true, 16, 8, Repeated(block, 4)));
        for (int left : {0, 8})
            ExpectBlock(image, left, c.eighths);
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(test::PixelAt(image, x, 0)[3], 255) << x;
    }
}

TEST(PvrtcDecoderTest, TwoBppAveragesReachIntoTheNextBlock)
{
    // Block column 0 horizontal with first 11 and centre 00, as above; column 1 direct, all 0. In the data (0, 0),
    // (0, 1), (1, 0), (1, 1).
    const std::string horizontal = PvrtcBlock(Interpolated(3, 0), OpaqueA(0, 0, 0), OpaqueB(31, 31, 31), true);
    const std::string zeros = PvrtcBlock(0, OpaqueA(0, 0, 0), OpaqueB(31, 31, 31));
    const DecodedImage image =
        test::DecodeOrFail(PvrtcFile(2, true, 16, 8, horizontal + horizontal + zeros + zeros));
    // x 7 takes x 8's 0 on its right, x 0 (row 1 and 3) x 15's on its left, wrapping.
    // Row 0: x 7: (3 + 0 + 1) / 2 = 2. Row 1: x 0: (0 + 5 + 1) / 2 = 3. Row 2: x 7: (8 + 0 + 1) / 2 = 4.
    // Row 3: x 0: (0 + 0 + 1) / 2 = 0.
    ExpectBlock(image, 0,
                {{8, 6, 3, 3, 3, 3, 3, 2}, {3, 5, 5, 5, 5, 5, 5, 5}, {8, 8, 8, 4, 0, 4, 8, 4}, std::vector<int>(8, 0)});
    ExpectBlock(image, 8, BlockEighths(4, std::vector<int>(8, 0)));
}

TEST(PvrtcDecoderTest, ColoursUpscaleBilinearlyAndWrap)
{
    // A red block column 0 in a black grid; each block's colour is its centre's, and between centres the colours
    // blend, the last column's reaching round to the first. Red 31 of 5 bits, at 1 / 2, 3 / 4, 1 and 1 / 4 of the
    // way: 15.5, 23.25, 31 and 7.75, to 8 bits as 8v + v / 4, each part rounded down: 124 + 3, 186 + 5, 248 + 7 and
    // 62 + 1.
    const std::vector<int> profile = {127, 191, 255, 191, 127, 63, 0, 0, 0, 0, 0, 0, 0, 0, 0, 63};
    const std::string red = PvrtcBlock(0, OpaqueA(31, 0, 0), OpaqueB(31, 0, 0));
    const std::string black = PvrtcBlock(0, OpaqueA(0, 0, 0), OpaqueB(0, 0, 0));
    // 4 bpp, 4 x 2 blocks; in the data (0, 0), (0, 1), (1, 0), (1, 1), ...: column 0 comes first.
    const DecodedImage across = test::DecodeOrFail(PvrtcFile(4, false, 16, 8, red + red + Repeated(black, 6)));
    for (int y = 0; y < across.height; ++y)
    {
        EXPECT_EQ(Reds(across, y), profile) << y;
        EXPECT_EQ(test::PixelAt(across, 0, y), (std::vector<int>{127, 0, 0}));
    }
    // 2 bpp, 2 x 4 blocks of 8 x 4, red block row 0, which in the data is (0, 0), (0, 1), (1, 0), (1, 1), (0, 2),
    // ...: the first and the third.
    const DecodedImage down = test::DecodeOrFail(PvrtcFile(2, false, 16, 16, red + black + red + Repeated(black, 5)));
    for (int y = 0; y < down.height; ++y)
        EXPECT_EQ(Reds(down, y), std::vector<int>(16, profile[y])) << y;
}

TEST(PvrtcDecoderTest, BlocksLieInMortonOrder)
{
    // Each block carries its place in the data in its first pixels' weights, over a white B and a black A. The
    // expected places: x and y bits interleaved, y's lowest, then the longer side's remaining bits.
    const struct
    {
        int bitsPerPixel;
        int blocksX, blocksY;
        std::vector<std::vector<int>> places; // by block row, then column
    } cases[] = {
        {4,
         4,
         8,
         {{0, 2, 8, 10},
          {1, 3, 9, 11},
          {4, 6, 12, 14},
          {5, 7, 13, 15},
          {16, 18, 24, 26},
          {17, 19, 25, 27},
          {20, 22, 28, 30},
          {21, 23, 29, 31}}},
        {2, 8, 2, {{0, 2, 4, 6, 8, 10, 12, 14}, {1, 3, 5, 7, 9, 11, 13, 15}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.bitsPerPixel) + " bpp");
        const int blockWidth = c.bitsPerPixel == 4 ? 4 : 8;
        std::string blocks;
        for (unsigned place = 0; place < static_cast<unsigned>(c.blocksX * c.blocksY); ++place)
        {
            // 4 bpp: three 2-bit weights in the first row; 2 bpp direct: five bits.
            unsigned modulation = 0;
            for (int k = 0; k < (c.bitsPerPixel == 4 ? 3 : 5); ++k)
                modulation |= c.bitsPerPixel == 4 ? (place >> (2 * k) & 3) << (2 * k) : (place >> k & 1) << k;
            blocks += PvrtcBlock(modulation, OpaqueA(0, 0, 0), OpaqueB(31, 31, 31));
        }
        const DecodedImage image =
            test::DecodeOrFail(PvrtcFile(c.bitsPerPixel, false, c.blocksX * blockWidth, c.blocksY * 4, blocks));
        if (image.pixels.empty())
            continue;
        for (int by = 0; by < c.blocksY; ++by)
            for (int bx = 0; bx < c.blocksX; ++bx)
            {
                int place = 0;
                for (int k = 0; k < (c.bitsPerPixel == 4 ? 3 : 5); ++k)
                {
                    const int red = test::PixelAt(image, bx * blockWidth + k, by * 4)[0];
                    const int code = c.bitsPerPixel == 4 ? (red == 0     ? 0
                                                            : red == 95  ? 1
                                                            : red == 159 ? 2
                                                                         : 3)
                                                         : red == 255;
                    place |= code << (c.bitsPerPixel == 4 ? 2 * k : k);
                }
                EXPECT_EQ(place, c.places[by][bx]) << bx << ", " << by;
            }
    }
}

TEST(PvrtcDecoderTest, SmallSidesAndChannels)
{
    // At least 2 x 2 blocks hold any picture; a smaller one is their top left corner.
    const std::string grey = PvrtcBlock(0, OpaqueA(16, 16, 8), OpaqueB(0, 0, 0));
    const struct
    {
        std::string file;
        int width, height, channels;
    } cases[] = {
        {PvrtcFile(4, false, 4, 4, Repeated(grey, 4)), 4, 4, 3},
        {PvrtcFile(4, true, 1, 1, Repeated(grey, 4)), 1, 1, 4},
        {PvrtcFile(2, true, 8, 2, Repeated(grey, 4)), 8, 2, 4},
        // Legacy: alpha by the flag 0x8000; PVRTC is twiddled anyway, so 0x200 changes nothing.
        {Legacy{0x19, 8, 8, Repeated(grey, 4)}.Bytes(), 8, 8, 3},
        {Legacy{0x19 | 0x8000, 8, 8, Repeated(grey, 4)}.Bytes(), 8, 8, 4},
        {Legacy{0x18 | 0x8000 | 0x200, 16, 8, Repeated(grey, 4)}.Bytes(), 16, 8, 4},
    };
    for (const auto& c : cases)
    {
        const DecodedImage image = test::DecodeOrFail(c.file);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        ASSERT_EQ(image.channels, c.channels);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                EXPECT_EQ(test::PixelAt(image, x, y)[0], 132);
    }
}

TEST(PvrDecoderTest, CommittedFilesDecode)
{
    // RGB 565 keeps the top 5, 6 and 5 bits and widens them back: at most 7 off.
    EXPECT_LE(test::CompareImages(test::DecodeFixtureImage("pvr/legacy-rgb565-4x2.pvr"),
                                  test::DecodeFixtureImage("pvr/rgb4x2.png"))
                  .largest,
              7);
    EXPECT_EQ(test::CompareImages(test::DecodeFixtureImage("pvr/v3-rgba8888-2x2.pvr"),
                                  test::DecodeFixtureImage("pvr/rgba2x2.png"))
                  .largest,
              0);
    // Black to white by weight code x % 4, 0, 3, 5 and 8 eighths, opaque.
    const DecodedImage weights = test::DecodeFixtureImage("pvr/v3-pvrtc4-8x8.pvr");
    ASSERT_EQ(weights.channels, 4);
    for (int y = 0; y < weights.height; ++y)
        for (int x = 0; x < weights.width; ++x)
        {
            const int grey = BlackToWhite(std::vector<int>{0, 3, 5, 8}[x % 4]);
            EXPECT_EQ(test::PixelAt(weights, x, y), (std::vector<int>{grey, grey, grey, 255})) << x << ", " << y;
        }
    // Red and blue by the pixel's bit, x % 2.
    const DecodedImage bits = test::DecodeFixtureImage("pvr/legacy-pvrtc2-16x8.pvr");
    ASSERT_EQ(bits.channels, 3);
    for (int y = 0; y < bits.height; ++y)
        for (int x = 0; x < bits.width; ++x)
            EXPECT_EQ(test::PixelAt(bits, x, y),
                      (x % 2 == 0 ? std::vector<int>{255, 0, 0} : std::vector<int>{0, 0, 255}))
                << x << ", " << y;
}

// --- Refusals ------------------------------------------------------------------------------------------------

TEST(PvrDecoderTest, RefusesWhatItCannotRead)
{
    const std::string rgba2x2(16, '\x40');
    const uint64_t rgba = Named("rgba", {8, 8, 8, 8});
    const std::string pvrtc8x8 = Repeated(PvrtcBlock(0, 0, 0), 4);
    auto v3 = [&](auto change) {
        Version3 file{rgba, 2, 2, rgba2x2};
        change(file);
        return file.Bytes();
    };
    auto legacy = [&](auto change) {
        Legacy file{0x12, 2, 2, rgba2x2};
        change(file);
        return file.Bytes();
    };
    const struct
    {
        std::string file;
        const char* reason;
    } cases[] = {
        // Cut short: the header, the metadata, level 0; the legacy data length must be in the file and hold level 0.
        {v3([](Version3&) {}).substr(0, 40), "PVR header truncated"},
        {legacy([](Legacy&) {}).substr(0, 50), "PVR header truncated"},
        {v3([](Version3& f) { f.metadata = std::string(30, 'm'); }).substr(0, 70), "PVR metadata truncated"},
        {v3([](Version3&) {}).substr(0, 52 + 15), "PVR data truncated"},
        // Version 3 counts level 0 among its mipmaps: a second level of 1 x 1 is missing.
        {v3([](Version3& f) { f.mipmaps = 2; }), "PVR data truncated"},
        {legacy([](Legacy& f) { f.dataLength = 17; }), "PVR data truncated"},
        {legacy([](Legacy& f) { f.dataLength = 15; }), "PVR data truncated"},
        {legacy([](Legacy&) {}).substr(0, 52 + 15), "PVR data truncated"},
        {PvrtcFile(4, true, 8, 8, pvrtc8x8.substr(0, 24)), "PVR data truncated"},
        // At least 2 x 2 blocks, even for a 4 x 4 picture.
        {PvrtcFile(4, true, 4, 4, pvrtc8x8.substr(0, 8)), "PVR data truncated"},
        // Sides.
        {v3([](Version3& f) { f.width = 0; }), "image of 0 x 2 pixels holds none"},
        {legacy([](Legacy& f) { f.height = 0; }), "image of 2 x 0 pixels holds none"},
        {v3([](Version3& f) { f.width = 1u << 31; }), "image larger than the largest texture OpenGL supports"},
        {legacy([](Legacy& f) { f.height = 1u << 31; }), "image larger than the largest texture OpenGL supports"},
        {PvrtcFile(4, true, 12, 8, Repeated(pvrtc8x8, 2)), "PVRTC sides must be powers of two"},
        {PvrtcFile(2, false, 16, 6, Repeated(pvrtc8x8, 2)), "PVRTC sides must be powers of two"},
        // A 2 x 2 texture has 2 levels.
        {v3([](Version3& f) { f.mipmaps = 1000; }), "PVR mipmap count 1000 is more than a 2 x 2 texture has"},
        {legacy([](Legacy& f) { f.mipmaps = 3; }), "PVR mipmap count 3 is more than a 2 x 2 texture has"},
        // Level 0 of one 2D surface only.
        {v3([](Version3& f) { f.faces = 6; }), "PVR cube maps are not supported"},
        {legacy([](Legacy& f) { f.flags |= 0x1000; }), "PVR cube maps are not supported"},
        {v3([](Version3& f) { f.depth = 4; }), "PVR volume textures are not supported"},
        {legacy([](Legacy& f) { f.flags |= 0x4000; }), "PVR volume textures are not supported"},
        {v3([](Version3& f) { f.surfaces = 2; }), "PVR texture arrays are not supported"},
        {legacy([](Legacy& f) { f.surfaces = 2; }), "PVR texture arrays are not supported"},
        {legacy([](Legacy& f) { f.flags |= 0x200; }), "twiddled PVR pixels are not supported"},
        // Pixel types.
        {legacy([](Legacy& f) { f.flags = 0x14; }), "PVR pixel type 0x14 is not supported"},
        {legacy([](Legacy& f) { f.flags = 0x00; }), "PVR pixel type 0x00 is not supported"},
        {v3([](Version3& f) { f.format = 4; }), "PVR PVRTC-II 2bpp textures are not supported"},
        {v3([](Version3& f) { f.format = 7; }), "PVR DXT1 textures are not supported"},
        {v3([](Version3& f) { f.format = 15; }), "PVR BC7 textures are not supported"},
        {v3([](Version3& f) { f.format = 22; }), "PVR ETC2 RGB textures are not supported"},
        {v3([](Version3& f) { f.format = 30; }), "PVR ASTC textures are not supported"},
        {v3([](Version3& f) { f.format = 60; }), "unknown PVR compressed format 60"},
        {v3([](Version3& f) {
             f.format = Named("rgba", {16, 16, 16, 16});
         }),
         "PVR pixel format r16g16b16a16 is not supported"},
        {v3([](Version3& f) {
             f.format = Named("argb", {8, 8, 8, 8});
         }),
         "PVR pixel format a8r8g8b8 is not supported"},
        {v3([](Version3& f) { f.channelType = 12; }), "PVR channels of type float are not supported"},
        {v3([](Version3& f) { f.channelType = 1; }), "PVR channels of type signed normalised byte are not supported"},
        {v3([](Version3& f) { f.channelType = 99; }), "unknown PVR channel type 99"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::RefusalReason(c.file), c.reason);
}
} // namespace
