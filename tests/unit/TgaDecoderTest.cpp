// TGA files written by ImageMagick, Pillow, GIMP and netpbm, compared with the pictures they were made from; the
// layouts those tools do not write built here from the published layout; damaged and cut files.

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ImageFixture.h"
#include "TestSupport.h"
#include "image/ImageDecoder.h"
#include "image/SdlImageDecoder.h"

namespace
{
// The descriptor's origin bits.
constexpr unsigned kBottomLeft = 0x00;
constexpr unsigned kBottomRight = 0x10;
constexpr unsigned kTopLeft = 0x20;
constexpr unsigned kTopRight = 0x30;

std::string Byte(unsigned value)
{
    return std::string(1, static_cast<char>(value));
}

std::string Tga(const std::string& name)
{
    return "tga/" + name;
}

struct Layout
{
    unsigned type;
    unsigned depth;
    unsigned descriptor = kTopLeft; // origin and alpha bits
    unsigned mapLength = 0;
    unsigned mapBits = 0;
    unsigned mapFirst = 0;
};

// The 18-byte header, the image ID, the colour map (present when given) and the pixels.
std::string BuildTga(const Layout& layout, unsigned width, unsigned height, const std::string& pixels,
                     const std::string& map = "", const std::string& id = "")
{
    return Byte(id.size()) + Byte(map.empty() ? 0 : 1) + Byte(layout.type) + test::LittleEndian(layout.mapFirst, 2) +
           test::LittleEndian(layout.mapLength, 2) + Byte(layout.mapBits) + test::LittleEndian(0, 4) +
           test::LittleEndian(width, 2) + test::LittleEndian(height, 2) + Byte(layout.depth) +
           Byte(layout.descriptor) + id + map + pixels;
}

// A pixel as the file stores it: grey, grey then alpha, or blue, green, red (then alpha).
std::string StoredPixel(const std::vector<int>& pixel)
{
    static const int kOrder[5][4] = {{}, {0}, {0, 1}, {2, 1, 0}, {2, 1, 0, 3}};
    std::string stored;
    for (size_t c = 0; c < pixel.size(); ++c)
        stored += Byte(pixel[kOrder[pixel.size()][c]]);
    return stored;
}

// Every pixel stored from the corner the descriptor names: rows from the bottom unless it says top, each from the
// left unless it says right.
std::string StoredRows(const DecodedImage& source, unsigned descriptor,
                       const std::function<std::string(const std::vector<int>&)>& store)
{
    std::string rows;
    for (int row = 0; row < source.height; ++row)
        for (int column = 0; column < source.width; ++column)
        {
            const int x = (descriptor & kBottomRight) != 0 ? source.width - 1 - column : column;
            const int y = (descriptor & kTopLeft) != 0 ? row : source.height - 1 - row;
            rows += store(test::PixelAt(source, x, y));
        }
    return rows;
}

// Packets over the whole picture, as the layout allows: each up to 128 pixels, running on across row ends; a raw
// packet ends where a repeat can start.
std::string Packets(const std::string& stored, size_t size)
{
    const size_t count = stored.size() / size;
    const auto same = [&](size_t a, size_t b) {
        return b < count && stored.compare(a * size, size, stored, b * size, size) == 0;
    };
    std::string packed;
    for (size_t at = 0; at < count;)
    {
        size_t run = 1;
        if (same(at, at + 1))
        {
            while (run < 128 && same(at, at + run))
                ++run;
            packed += Byte(0x80 | (run - 1)) + stored.substr(at * size, size);
        }
        else
        {
            while (run < 128 && at + run < count && !same(at + run, at + run + 1))
                ++run;
            packed += Byte(run - 1) + stored.substr(at * size, run * size);
        }
        at += run;
    }
    return packed;
}

// The picture's colours as a map of 24-bit entries, and each pixel's index.
struct Indexed
{
    std::string map;
    unsigned length = 0;
    std::map<std::vector<int>, int> index;
};

Indexed IndexColours(const DecodedImage& source)
{
    Indexed indexed;
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
        {
            const std::vector<int> pixel = test::PixelAt(source, x, y);
            if (indexed.index.emplace(pixel, indexed.length).second)
            {
                indexed.map += StoredPixel(pixel);
                ++indexed.length;
            }
        }
    return indexed;
}
}

TEST(TgaDecoder, DecodesToolWrittenFilesToTheirPictures)
{
    struct Case
    {
        const char* file;
        const char* reference;
        int largest; // the largest difference allowed in any sample
    };
    // ImageMagick widens 5 bits by 255 / 31, rounded; bit replication (the decoder's, and libpng's for small depths)
    // gives one level more or less on 4 of the 32 values (3, 7, 24 and 28).
    const int kFiveBits = 1;
    const Case cases[] = {
        {"im-palette.tga", "tga/im-palette-decoded.png", 0},
        {"im-palette-rle.tga", "tga/im-palette-decoded.png", 0},
        {"im-truecolour-rle.tga", "tga/small.png", 0},
        {"im-rgba.tga", "tga/small-alpha.png", 0},
        {"im-grey-rle.tga", "tga/small-grey.png", 0},
        {"im-palette-5bit.tga", "tga/im-palette-5bit-decoded.png", kFiveBits},
        {"im-rgb555.tga", "tga/im-rgb555-decoded.png", kFiveBits},
        {"im-rgba5551.tga", "tga/im-rgba5551-decoded.png", kFiveBits},
        {"pil-L.tga", "tga/small-grey.png", 0},
        {"pil-LA-top.tga", "tga/small-greyalpha.png", 0},
        {"pil-LA-rle.tga", "tga/small-greyalpha.png", 0},
        {"pil-RGB.tga", "tga/small.png", 0},
        {"pil-RGB-rle.tga", "tga/small.png", 0},
        {"pil-RGBA-rle-top.tga", "tga/small-alpha.png", 0},
        {"picture-rle.tga", "picture.png", 0},
        {"gimp-rgb-rle.tga", "tga/small.png", 0},
        {"gimp-greyalpha.tga", "tga/gimp-greyalpha-decoded.png", 0},
        {"gimp-indexed-alpha-rle.tga", "tga/gimp-indexed-alpha-rle-decoded.png", 0},
        {"pnm-rgb.tga", "tga/small.png", 0},
        {"pnm-grey-rle.tga", "tga/small-grey.png", 0},
        {"pnm-cmap15-rle.tga", "tga/pnm-cmap15-rle-decoded.png", kFiveBits},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const DecodedImage image = test::DecodeFixtureImage(Tga(c.file));
        EXPECT_LE(test::CompareImages(image, test::DecodeFixtureImage(c.reference)).largest, c.largest);
    }
}

// The fixtures SDL2_image read before come out as it gave them: red, green, blue over white, black, (128, 64, 32).
TEST(TgaDecoder, DecodesTheEarlierFixturesAsSdlImageDid)
{
    for (const char* file : {"rgb3x2.tga", "rgb3x2-bottomup.tga", "rgb3x2-rle.tga"})
    {
        SCOPED_TRACE(file);
        test::ExpectPixels(test::DecodeFixtureImage(file), 3, 2, 3,
                           {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 64, 32});
    }
    EXPECT_EQ(test::RefusalReason(test::ReadFile(test::Fixture("images", "huge-header.tga"))),
              "image larger than the largest texture OpenGL supports");
    EXPECT_EQ(test::RefusalReason(test::ReadFile(test::Fixture("images", "zero-height.tga"))),
              "image of 16 x 0 pixels holds none");
}

// Every fixture that SDL2_image's TGA reader reads, the viewer's before its own, comes out as that reader gives it,
// but for what is read otherwise on purpose: 5 bits a channel, which it shifts up (colour maps) or widens by SDL's
// own conversion (pixels) where bit replication fills the low bits, and the attribute bit, which it drops.
TEST(TgaDecoder, DecodesWhatSdlImageReadAsItDid)
{
    struct Case
    {
        const char* file;
        int largest;    // the largest difference allowed in any sample
        int lowBitsOff; // low bits of each sample dropped before comparing
        bool alphaBit = false; // alpha here from the attribute bit, none there
    };
    const Case cases[] = {
        {"tga/gimp-indexed-alpha-rle.tga", 0, 0}, {"tga/gimp-rgb-rle.tga", 0, 0},  {"tga/im-grey-rle.tga", 0, 0},
        {"tga/im-palette-rle.tga", 0, 0},         {"tga/im-palette.tga", 0, 0},    {"tga/im-rgba.tga", 0, 0},
        {"tga/im-truecolour-rle.tga", 0, 0},      {"tga/picture-rle.tga", 0, 0},   {"tga/pil-L.tga", 0, 0},
        {"tga/pil-RGB-rle.tga", 0, 0},            {"tga/pil-RGB.tga", 0, 0},       {"tga/pil-RGBA-rle-top.tga", 0, 0},
        {"tga/pnm-grey-rle.tga", 0, 0},           {"tga/pnm-rgb.tga", 0, 0},       {"rgb3x2.tga", 0, 0},
        {"rgb3x2-bottomup.tga", 0, 0},            {"rgb3x2-rle.tga", 0, 0},
        // 5-bit colour map entries: there v << 3, here (v << 3) | (v >> 2).
        {"tga/im-palette-5bit.tga", 0, 3},        {"tga/pnm-cmap15-rle.tga", 0, 3},
        // 5-bit pixels: SDL's conversion gives 106 for 13 where bit replication gives 107, at most 1 off it.
        {"tga/im-rgb555.tga", 1, 0},              {"tga/im-rgba5551.tga", 1, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string file = test::ReadFile(test::Fixture("images", c.file));
        DecodedImage sdl;
        std::string reason;
        ASSERT_EQ(DecodeWithSdl({reinterpret_cast<const unsigned char*>(file.data()), file.size()}, IMG_LoadTGA_RW, 0,
                                test::kMaxImageSide, sdl, reason),
                  0)
            << reason;
        const DecodedImage decoded = test::DecodeOrFail(file);
        ASSERT_EQ(decoded.channels, sdl.channels + (c.alphaBit ? 1 : 0));
        DecodedImage ours = {decoded.width, decoded.height, sdl.channels, {}};
        for (size_t at = 0; at < decoded.pixels.size(); ++at)
            if (static_cast<int>(at % decoded.channels) < sdl.channels)
                ours.pixels.push_back(static_cast<unsigned char>(decoded.pixels[at] >> c.lowBitsOff << c.lowBitsOff));
        EXPECT_LE(test::CompareImages(ours, sdl).largest, c.largest);
    }
}

// Each kind of pixel stored from each of the four corners, raw and in packets that run on across row ends, gives
// back the picture it was built from.
TEST(TgaDecoder, ReadsEveryOriginOfEveryKind)
{
    struct Kind
    {
        const char* what;
        const char* source;
        Layout layout;
    };
    const Kind kinds[] = {
        {"24-bit", "tga/small.png", {2, 24, 0}},
        {"24-bit run-length", "tga/small.png", {10, 24, 0}},
        {"32-bit run-length, 8 alpha bits", "tga/small-alpha.png", {10, 32, 8}},
        {"grey", "tga/small-grey.png", {3, 8, 0}},
        {"grey run-length", "tga/small-grey.png", {11, 8, 0}},
        {"grey and alpha, 8 alpha bits", "tga/small-greyalpha.png", {3, 16, 8}},
        {"colour-mapped", "tga/small.png", {1, 8, 0}},
        {"colour-mapped run-length", "tga/small.png", {9, 8, 0}},
    };
    for (const Kind& kind : kinds)
        for (unsigned origin : {kBottomLeft, kBottomRight, kTopLeft, kTopRight})
        {
            SCOPED_TRACE(std::string(kind.what) + ", origin bits " + std::to_string(origin >> 4));
            const DecodedImage source = test::DecodeFixtureImage(kind.source);
            Layout layout = kind.layout;
            layout.descriptor |= origin;
            const bool mapped = layout.type % 8 == 1;
            const Indexed indexed = IndexColours(source);
            const std::string stored = StoredRows(source, layout.descriptor, [&](const std::vector<int>& pixel) {
                return mapped ? Byte(indexed.index.at(pixel)) : StoredPixel(pixel);
            });
            const size_t size = layout.depth / 8;
            const std::string pixels = layout.type >= 9 ? Packets(stored, size) : stored;
            if (mapped)
            {
                layout.mapLength = indexed.length;
                layout.mapBits = 24;
            }
            const std::string file =
                BuildTga(layout, source.width, source.height, pixels, mapped ? indexed.map : "");
            EXPECT_EQ(test::CompareImages(test::DecodeOrFail(file), source).largest, 0);
        }
}

// Worked by hand on pictures of a few pixels: p, q and r stand for (1, 2, 3), (4, 5, 6) and (7, 8, 9) stored blue
// first.
TEST(TgaDecoder, ReadsPacketsAcrossRowEndsUpToTheEndOfThePicture)
{
    const std::string p = "\x03\x02\x01", q = "\x06\x05\x04", r = "\x09\x08\x07";
    const std::vector<unsigned char> P = {1, 2, 3}, Q = {4, 5, 6}, R = {7, 8, 9};
    const auto join = [](std::initializer_list<std::vector<unsigned char>> pixels) {
        std::vector<unsigned char> all;
        for (const auto& pixel : pixels)
            all.insert(all.end(), pixel.begin(), pixel.end());
        return all;
    };
    struct Case
    {
        const char* what;
        unsigned width, height;
        std::string packets;
        std::vector<unsigned char> pixels;
    };
    const Case cases[] = {
        // 0x83: p four times, over the first row of 3 and into the second; 0x01: q and r as stored.
        {"a repeat across a row end", 3, 2, Byte(0x83) + p + Byte(0x01) + q + r, join({P, P, P, P, Q, R})},
        // 0x03: four pixels as stored, the last of them opening the second row.
        {"raw pixels across a row end", 3, 2, Byte(0x03) + p + q + r + q + Byte(0x81) + r, join({P, Q, R, Q, R, R})},
        // As SDL2_image read them: what a last packet holds past the picture is left unread.
        {"a repeat past the end", 2, 1, Byte(0x84) + p, join({P, P})},
        {"raw pixels past the end", 2, 1, Byte(0x02) + p + q, join({P, Q})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        test::ExpectPixels(test::DecodeOrFail(BuildTga({10, 24}, c.width, c.height, c.packets)), c.width, c.height,
                           3, c.pixels);
    }
}

// 5 bits a channel, red highest, then the attribute bit; widened by bit replication, (v << 3) | (v >> 2): 0, 1, 16
// and 31 become 0, 8, 132 and 255.
TEST(TgaDecoder, WidensFiveBitChannelsAndTakesAlphaOnlyWhereTheHeaderGivesAnAlphaBit)
{
    const auto pixel = [](unsigned red, unsigned green, unsigned blue, unsigned attribute) {
        return test::LittleEndian(attribute << 15 | red << 10 | green << 5 | blue, 2);
    };
    const std::string pixels = pixel(31, 0, 0, 1) + pixel(0, 31, 1, 0) + pixel(16, 1, 31, 1);
    const std::vector<unsigned char> rgb = {255, 0, 0, 0, 255, 8, 132, 8, 255};
    const std::vector<unsigned char> rgba = {255, 0, 0, 255, 0, 255, 8, 0, 132, 8, 255, 255};
    struct Case
    {
        unsigned depth;
        unsigned alphaBits;
        int channels;
        std::vector<unsigned char> expected;
    };
    for (const Case& c : {Case{16, 0, 3, rgb}, Case{16, 1, 4, rgba}, Case{15, 0, 3, rgb}, Case{15, 1, 4, rgba}})
    {
        SCOPED_TRACE(std::to_string(c.depth) + " bits, alpha bits " + std::to_string(c.alphaBits));
        const std::string file = BuildTga({2, c.depth, kTopLeft | c.alphaBits}, 3, 1, pixels);
        test::ExpectPixels(test::DecodeOrFail(file), 3, 1, c.channels, c.expected);
        test::ExpectPixels(test::DecodeOrFail(BuildTga({10, c.depth, kTopLeft | c.alphaBits}, 3, 1,
                                                       Byte(0x02) + pixels)),
                           3, 1, c.channels, c.expected);
    }
}

// small-alpha.png cut to 5 bits a channel, its alpha to the attribute bit (set from 128 on), from each corner, raw
// and in packets: back as its 5 bits widened by bit replication, (v >> 3 << 3) | (v >> 5), alpha 0 or 255.
TEST(TgaDecoder, ReadsFiveBitPixelsFromEveryOrigin)
{
    const DecodedImage source = test::DecodeFixtureImage("tga/small-alpha.png");
    ASSERT_EQ(source.channels, 4);
    DecodedImage expected = source;
    for (size_t at = 0; at < expected.pixels.size(); ++at)
    {
        unsigned char& sample = expected.pixels[at];
        sample = at % 4 == 3 ? (sample >= 128 ? 255 : 0) : (sample >> 3 << 3 | sample >> 5);
    }
    const auto store = [](const std::vector<int>& pixel) {
        return test::LittleEndian((pixel[3] >= 128 ? 1u : 0u) << 15 | (pixel[0] >> 3) << 10 | (pixel[1] >> 3) << 5 |
                                      pixel[2] >> 3,
                                  2);
    };
    for (unsigned type : {2u, 10u})
        for (unsigned origin : {kBottomLeft, kBottomRight, kTopLeft, kTopRight})
        {
            SCOPED_TRACE("type " + std::to_string(type) + ", origin bits " + std::to_string(origin >> 4));
            const std::string stored = StoredRows(source, origin, store);
            const std::string file = BuildTga({type, 16, origin | 1}, source.width, source.height,
                                              type == 10 ? Packets(stored, 2) : stored);
            EXPECT_EQ(test::CompareImages(test::DecodeOrFail(file), expected).largest, 0);
        }
}

// A 32-bit pixel keeps its fourth byte as alpha even where the header gives no alpha bits, as SDL2_image, Pillow and
// ImageMagick read it.
TEST(TgaDecoder, KeepsTheAlphaOf32BitPixelsWhateverTheAlphaBits)
{
    const std::string pixels("\x0a\x14\x1e\x00\x28\x32\x3c\x80", 8);
    for (unsigned alphaBits : {0u, 8u})
        test::ExpectPixels(test::DecodeOrFail(BuildTga({2, 32, kTopLeft | alphaBits}, 2, 1, pixels)), 2, 1, 4,
                           {30, 20, 10, 0, 60, 50, 40, 128});
}

// Entries stored as pixels are, indexed from the first entry's index on. The image takes the channels its map
// holds: grey when every entry is grey, alpha when any entry is not opaque.
TEST(TgaDecoder, ReadsColourMapsOfEveryEntrySize)
{
    const auto five = [](unsigned red, unsigned green, unsigned blue, unsigned attribute) {
        return test::LittleEndian(attribute << 15 | red << 10 | green << 5 | blue, 2);
    };
    struct Case
    {
        const char* what;
        unsigned mapBits;
        unsigned descriptor;
        unsigned first;
        std::string entries;
        std::string indices;
        int channels;
        std::vector<unsigned char> pixels;
    };
    const std::string fives = five(31, 0, 16, 0) + five(1, 31, 0, 1);
    const std::string oneThenZero("\x01\x00", 2), zeroThenOne("\x00\x01", 2);
    const Case cases[] = {
        {"24-bit entries from index 10", 24, kTopLeft, 10, "\x03\x02\x01\x06\x05\x04", "\x0b\x0a\x0b", 3,
         {4, 5, 6, 1, 2, 3, 4, 5, 6}},
        {"15-bit entries", 15, kTopLeft, 0, fives, oneThenZero, 3, {8, 255, 0, 255, 0, 132}},
        {"16-bit entries, no alpha bits", 16, kTopLeft, 0, fives, oneThenZero, 3, {8, 255, 0, 255, 0, 132}},
        {"16-bit entries from index 3, 1 alpha bit", 16, kTopLeft | 1, 3, fives, "\x04\x03", 4,
         {8, 255, 0, 255, 255, 0, 132, 0}},
        // SDL2_image kept no alpha here: it keyed out only the last entry of alpha below 128, the rest opaque.
        {"32-bit entries", 32, kTopLeft | 8, 0, "\x03\x02\x01\x80\x06\x05\x04\xff", zeroThenOne, 4,
         {1, 2, 3, 128, 4, 5, 6, 255}},
        {"32-bit opaque entries", 32, kTopLeft | 8, 0, "\x03\x02\x01\xff\x06\x05\x04\xff", zeroThenOne, 3,
         {1, 2, 3, 4, 5, 6}},
        {"grey entries", 24, kTopLeft, 0, std::string("\x00\x00\x00\x80\x80\x80", 6), oneThenZero, 1, {128, 0}},
        {"grey entries with alpha", 32, kTopLeft | 8, 0, "\x40\x40\x40\x80\xff\xff\xff\xff", oneThenZero, 2,
         {255, 255, 64, 128}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const unsigned length = c.entries.size() / ((c.mapBits + 7) / 8);
        const Layout layout = {1, 8, c.descriptor, length, c.mapBits, c.first};
        const std::string file = BuildTga(layout, c.indices.size(), 1, c.indices, c.entries);
        test::ExpectPixels(test::DecodeOrFail(file), c.indices.size(), 1, c.channels, c.pixels);
    }
}

// The image ID and a colour map that a true-colour image carries are passed over.
TEST(TgaDecoder, PassesOverTheImageIdAndAnUnusedColourMap)
{
    const std::string file = BuildTga({2, 24, kTopLeft, 2, 24}, 2, 1, "\x03\x02\x01\x06\x05\x04", "abcdef", "name");
    test::ExpectPixels(test::DecodeOrFail(file), 2, 1, 3, {1, 2, 3, 4, 5, 6});
}

TEST(TgaDecoder, RefusesDamagedAndUnsupportedFilesByName)
{
    const std::string palette = test::ReadFile(test::Fixture("images", Tga("im-palette.tga")));
    const std::string map = "\x03\x02\x01\x06\x05\x04";
    const std::string pixel = "\x03\x02\x01";
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"raw pixels cut", BuildTga({2, 24}, 2, 1, pixel + "\x06\x05"), "TGA data truncated"},
        {"a packet's pixel cut", BuildTga({10, 24}, 2, 1, Byte(0x81) + "\x03\x02"), "TGA data truncated"},
        {"packets end before the picture", BuildTga({10, 24}, 200, 1, Byte(0xFF) + pixel + Byte(0x7F) + pixel),
         "TGA data truncated"},
        {"colour map cut", palette.substr(0, 18 + 100), "TGA data truncated"},
        {"image ID cut", BuildTga({2, 24}, 1, 1, "", "", "name").substr(0, 20), "TGA data truncated"},
        {"index past the map", BuildTga({1, 8, kTopLeft, 2, 24}, 2, 1, "\x01\x02", map),
         "TGA colour index 2 outside its colour map"},
        {"index before the first entry", BuildTga({1, 8, kTopLeft, 2, 24, 5}, 1, 1, "\x04", map),
         "TGA colour index 4 outside its colour map"},
        {"colour-mapped without a map", BuildTga({1, 8}, 1, 1, std::string(1, '\0')),
         "TGA colour-mapped image without a colour map"},
        {"16-bit indices", BuildTga({1, 16, kTopLeft, 2, 24}, 1, 1, std::string(2, '\0'), map),
         "TGA colour indices of 16 bits are not supported"},
        {"8-bit entries", BuildTga({1, 8, kTopLeft, 2, 8}, 1, 1, std::string(1, '\0'), std::string("\0\1", 2)),
         "TGA colour map entries of 8 bits are not supported"},
        {"24-bit grey", BuildTga({3, 24}, 1, 1, pixel), "TGA grey pixels of 24 bits are not supported"},
        {"8-bit true colour", BuildTga({2, 8}, 1, 1, std::string(1, '\0')),
         "TGA true-colour pixels of 8 bits are not supported"},
        {"interleaved rows", BuildTga({2, 24, kTopLeft | 0x40}, 1, 1, pixel), "TGA interleaved rows are not supported"},
        {"no columns", BuildTga({2, 24}, 0, 1, ""), "image of 0 x 1 pixels holds none"},
        {"16384 x 16384 in 18 bytes", BuildTga({2, 32}, 16384, 16384, ""), "TGA data truncated"},
        {"16384 x 16384 in packets of 4 bytes", BuildTga({10, 24}, 16384, 16384, std::string(1000, '\x80')),
         "TGA data truncated"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test::RefusalReason(c.bytes), c.reason);
    }
}

// An 18-byte header claiming 65535 x 65535 pixels, where the texture side allows them: refused before the picture
// is allocated, since the data cannot fill it.
TEST(TgaDecoder, RefusesAHugeHeaderWithoutAllocating)
{
    for (unsigned type : {2u, 10u})
    {
        const std::string file = BuildTga({type, 32}, 65535, 65535, "");
        DecodedImage image;
        std::string reason;
        EXPECT_EQ(DecodeImage(reinterpret_cast<const unsigned char*>(file.data()), file.size(), 65535, image, reason),
                  -1);
        EXPECT_EQ(reason, "TGA data truncated");
        EXPECT_EQ(image.pixels.capacity(), 0u);
    }
}

// Files cut anywhere in their pixels are refused, never given made-up rows (these tools write no footer).
TEST(TgaDecoder, RefusesToolWrittenFilesCutShort)
{
    for (const char* file : {"im-palette-rle.tga", "im-rgba.tga", "im-rgb555.tga", "im-grey-rle.tga",
                             "pnm-cmap15-rle.tga", "pnm-rgb.tga"})
    {
        const std::string whole = test::ReadFile(test::Fixture("images", Tga(file)));
        for (size_t cut : {size_t{1}, whole.size() / 3, whole.size() * 2 / 3})
        {
            SCOPED_TRACE(std::string(file) + " less " + std::to_string(cut) + " bytes");
            EXPECT_EQ(test::RefusalReason(whole.substr(0, whole.size() - cut)), "TGA data truncated");
        }
    }
}

namespace
{
// A TGA 2.0 extension area of 495 bytes whose attributes type (its last byte) is given, and the footer that points
// at it from after the pixels.
std::string WithExtensionArea(const std::string& file, unsigned attributesType)
{
    const std::string extension = test::LittleEndian(495, 2) + std::string(492, '\0') + Byte(attributesType);
    return file + extension + test::LittleEndian(file.size(), 4) + test::LittleEndian(0, 4) +
           std::string("TRUEVISION-XFILE.\0", 18);
}
}

// Attributes type 4 marks colour multiplied by alpha, which is divided out: straight = stored x 255 / alpha,
// rounded. Type 3 (alpha of its own) and files without the footer keep what is stored.
TEST(TgaDecoder, DividesOutAlphaWhereTheExtensionAreaSaysItIsPremultiplied)
{
    const std::string rgba = BuildTga({2, 32, kTopLeft | 8}, 2, 1, StoredPixel({128, 32, 64, 128}) +
                                                                      StoredPixel({10, 20, 30, 255}));
    const std::string greyAlpha = BuildTga({3, 16, kTopLeft | 8}, 1, 1, StoredPixel({51, 102}));
    // 128 x 255 / 128 = 255; 32 x 255 / 128 = 63.75 -> 64; 64 x 255 / 128 = 127.5 -> 128; opaque stays.
    test::ExpectPixels(test::DecodeOrFail(WithExtensionArea(rgba, 4)), 2, 1, 4,
                       {255, 64, 128, 128, 10, 20, 30, 255});
    // 51 x 255 / 102 = 127.5 -> 128.
    test::ExpectPixels(test::DecodeOrFail(WithExtensionArea(greyAlpha, 4)), 1, 1, 2, {128, 102});
    test::ExpectPixels(test::DecodeOrFail(WithExtensionArea(rgba, 3)), 2, 1, 4, {128, 32, 64, 128, 10, 20, 30, 255});
    test::ExpectPixels(test::DecodeOrFail(rgba), 2, 1, 4, {128, 32, 64, 128, 10, 20, 30, 255});
}
