// TIFF through libtiff: the layouts its writers produce, each against the picture it was made from, and the
// refusals, on files built here from the TIFF 6.0 layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ImageFixture.h"
#include "TestSupport.h"

namespace
{
std::string Tiff(const std::string& name)
{
    return "tiff/" + name;
}

struct Entry
{
    unsigned tag, type;
    uint32_t value; // where the values are when there are more than one
    uint32_t count = 1;
};

// A little-endian file of one directory and one strip after it: by default a 2 x 1 RGB picture, uncompressed, red
// then blue. Entries given replace the default of their tag or join it.
std::string BuildTiff(const std::vector<Entry>& changes = {},
                      const std::string& strip = std::string("\xff\0\0\0\0\xff", 6))
{
    std::vector<Entry> entries = {{256, 4, 2}, {257, 3, 1}, {258, 3, 8}, {259, 3, 1}, {262, 3, 2},
                                  {273, 4, 0}, {277, 3, 3}, {278, 3, 1}, {279, 4, 0}};
    for (const Entry& change : changes)
    {
        auto same = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.tag == change.tag; });
        if (same != entries.end())
            *same = change;
        else
            entries.push_back(change);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    const uint32_t stripAt = static_cast<uint32_t>(8 + 2 + 12 * entries.size() + 4);
    std::string file = "II*" + test::LittleEndian(0, 1) + test::LittleEndian(8, 4) +
                       test::LittleEndian(entries.size(), 2);
    for (Entry entry : entries)
    {
        if (entry.tag == 273)
            entry.value = stripAt;
        if (entry.tag == 279 && entry.value == 0)
            entry.value = static_cast<uint32_t>(strip.size());
        file += test::LittleEndian(entry.tag, 2) + test::LittleEndian(entry.type, 2) +
                test::LittleEndian(entry.count, 4) + test::LittleEndian(entry.value, 4);
    }
    return file + test::LittleEndian(0, 4) + strip;
}
}

TEST(TiffDecoder, DecodesEachWritersLayoutToThePictureItCameFrom)
{
    const DecodedImage odd = test::DecodeFixtureImage(Tiff("odd-21x19.png"));
    const DecodedImage grey = test::DecodeFixtureImage(Tiff("grey-32x24.png"));
    const DecodedImage small = test::DecodeFixtureImage("sdl/small-5x3.png");
    const DecodedImage smallAlpha = test::DecodeFixtureImage("sdl/small-alpha-5x3.png");
    struct Case
    {
        const char* file;
        DecodedImage reference;
        int largest; // the largest difference allowed in any sample
    };
    const Case cases[] = {
        // ImageMagick: strips of RGB (LZW), unassociated RGBA (Deflate) and grey (none).
        {"picture.tif", test::DecodeFixtureImage("picture.png"), 0},
        {"picture-alpha.tif", test::DecodeFixtureImage("picture-alpha.png"), 0},
        {"picture-grey.tif", test::DecodeFixtureImage("picture-grey.png"), 0},
        {"small-5x3.tif", small, 0},
        {"im-rgb16-5x3.tif", small, 0}, // 16 bits of v x 257 round back to v
        {"im-min-is-white-32x24.tif", grey, 0},
        // Big-endian 16-bit white-is-zero (tiffcp -B of ImageMagick's): v x 257 rounds back to v.
        {"im-min-is-white16-be-32x24.tif", grey, 0},
        // Colour multiplied by alpha and rounded, then divided: within 255 / (2 x alpha) of it, and the least
        // alpha of this picture is 138.
        {"im-associated-5x3.tif", smallAlpha, 1},
        // OpenImageIO: 16-bit grey and associated alpha in planar tiles. Grey multiplied by alpha, rounded to 16
        // bits and then to 8, divided: within 255 / (2 x 120) + 1/2 of it, 120 the least alpha.
        {"oiio-grey16-associated-planar-tiles-21x19.tif", test::DecodeFixtureImage(Tiff("oiio-grey-alpha-21x19.png")),
         1},
        // Pillow.
        {"pil-rgba-packbits-5x3.tif", smallAlpha, 0},
        {"pil-la-deflate-32x24.tif", test::Crop(test::GreyWithAlpha(), 40, 40, 32, 24), 0},
        {"pil-p-lzw.tif", test::DecodeFixtureImage(Tiff("pil-p-lzw.png")), 0},
        // A palette of greys is grey; ImageMagick, scaling Pillow's v x 256 entries by 1/257, is 1 level below here.
        {"pil-p-grey-32x24.tif", grey, 0},
        // Each sample is v x 257 + or - 127, which rounds to v.
        {"pil-i16-32x24.tif", grey, 0},
        // libtiff's tiffcp: uncompressed tiles of 16 x 16 over odd sides, planar tiles, planar strips with alpha, LZW
        // with the horizontal predictor, ZSTD.
        {"tiles-odd-21x19.tif", odd, 0},
        {"tiles-planar-zip-21x19.tif", odd, 0},
        {"planar-lzw-alpha-5x3.tif", smallAlpha, 0},
        {"lzw-predictor-21x19.tif", odd, 0},
        {"zstd-21x19.tif", odd, 0},
        // netpbm: a fourth sample and no ExtraSamples tag.
        {"netpbm-rgba-5x3.tif", smallAlpha, 0},
        // tiffset: Pillow's RGBA with its extra sample marked unspecified.
        {"extrasample-unspecified-5x3.tif", smallAlpha, 0},
        // The orientation tag set by tiffset, against ImageMagick's -auto-orient.
        {"orientation-2-5x3.tif", test::DecodeFixtureImage(Tiff("orientation-2-5x3.png")), 0},
        {"orientation-3-5x3.tif", test::DecodeFixtureImage(Tiff("orientation-3-5x3.png")), 0},
        {"orientation-4-5x3.tif", test::DecodeFixtureImage(Tiff("orientation-4-5x3.png")), 0},
        {"orientation-5-5x3.tif", test::DecodeFixtureImage(Tiff("orientation-5-5x3.png")), 0},
        {"orientation-6-5x3.tif", test::DecodeFixtureImage(Tiff("orientation-6-5x3.png")), 0},
        {"orientation-7-5x3.tif", test::DecodeFixtureImage(Tiff("orientation-7-5x3.png")), 0},
        {"orientation-8-5x3.tif", test::DecodeFixtureImage(Tiff("orientation-8-5x3.png")), 0},
        {"orientation-6-jpeg-ycbcr-21x19.tif", test::DecodeFixtureImage(Tiff("orientation-6-jpeg-ycbcr-21x19.png")), 0},
        // Against ImageMagick's decode, which goes through the same libtiff, libjpeg and zlib.
        {"im-palette2-21x19.tif", test::DecodeFixtureImage(Tiff("im-palette2-21x19-decoded.png")), 0},
        {"netpbm-palette4-21x19.tif", test::DecodeFixtureImage(Tiff("netpbm-palette4-21x19-decoded.png")), 0},
        {"im-bilevel-g4-32x24.tif", test::DecodeFixtureImage(Tiff("im-bilevel-g4-32x24-decoded.png")), 0},
        {"g3-2d-32x24.tif", test::DecodeFixtureImage(Tiff("im-bilevel-g4-32x24-decoded.png")), 0},
        // Group 4 in a tile of 256 x 256: a bit a row of the tile, which is wider than the picture.
        {"g4-tiles-256-32x24.tif", test::DecodeFixtureImage(Tiff("im-bilevel-g4-32x24-decoded.png")), 0},
        {"im-jpeg-21x19.tif", test::DecodeFixtureImage(Tiff("im-jpeg-21x19-decoded.png")), 0},
        {"jpeg-ycbcr-21x19.tif", test::DecodeFixtureImage(Tiff("jpeg-ycbcr-21x19-decoded.png")), 0},
        // CMYK samples as stored, each colour (255 - c) x (255 - k) / 255 rounded down, as libtiff's RGBA reader
        // works it. ImageMagick works in 16-bit quanta and rounds once at the end, which here lands 1 higher on one
        // sample; the alpha is kept, straight (unassociated).
        {"im-cmyk-5x3.tif", test::DecodeFixtureImage(Tiff("im-cmyk-5x3-decoded.png")), 0},
        {"im-cmyka-5x3.tif", test::DecodeFixtureImage(Tiff("im-cmyka-5x3-decoded.png")), 1},
        {"cmyka-planar-5x3.tif", test::DecodeFixtureImage(Tiff("im-cmyka-5x3-decoded.png")), 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const DecodedImage image = test::DecodeFixtureImage(Tiff(c.file));
        const test::ImageDifference difference = test::CompareImages(image, c.reference);
        EXPECT_LE(difference.largest, c.largest) << "mean " << difference.mean;
    }
}

TEST(TiffDecoder, StripAfterItsDirectory)
{
    const DecodedImage image = test::DecodeOrFail(BuildTiff());
    EXPECT_EQ(image.channels, 3);
    EXPECT_EQ(image.pixels, (std::vector<unsigned char>{255, 0, 0, 0, 0, 255}));
}

// An old writer's colour map of unscaled 8-bit entries: index 0 (200, 0, 0), index 1 (0, 50, 100). Expected as
// ImageMagick and libtiff's tiff2rgba decode it.
TEST(TiffDecoder, ColourMapOfEntriesAllBelow256IsTakenUnscaled)
{
    std::vector<unsigned> map(768, 0);
    map[0] = 200;
    map[256 + 1] = 50;
    map[512 + 1] = 100;
    std::string strip("\0\x01", 2);
    for (unsigned entry : map)
        strip += test::LittleEndian(entry, 2);
    // After the header, the 10 entries, the next directory's offset and the strip's 2 indices.
    const uint32_t mapAt = 8 + 2 + 12 * 10 + 4 + 2;
    const DecodedImage image = test::DecodeOrFail(
        BuildTiff({{262, 3, 3}, {277, 3, 1}, {279, 4, 2}, {320, 3, mapAt, 768}}, strip));
    EXPECT_EQ(image.channels, 3);
    EXPECT_EQ(image.pixels, (std::vector<unsigned char>{200, 0, 0, 0, 50, 100}));
}

TEST(TiffDecoder, RefusesWhatItDoesNotReadByName)
{
    const std::string tif = test::ReadFile(test::Fixture("images", Tiff("small-5x3.tif")));
    const std::string sixSamples(24, '\x10');
    // ImageMagick's JPEG strip (91 bytes at offset 8) with an end marker 40 bytes into it.
    std::string jpegCut = test::ReadFile(test::Fixture("images", Tiff("im-jpeg-21x19.tif")));
    jpegCut.replace(8 + 40, 2, "\xff\xd9");
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"float", test::ReadFile(test::Fixture("images", Tiff("pil-f-5x3.tif"))),
         "TIFF 32-bit float samples are not supported"},
        {"signed", test::ReadFile(test::Fixture("images", Tiff("pil-i-5x3.tif"))),
         "TIFF 32-bit signed integer samples are not supported"},
        {"32-bit unsigned", BuildTiff({{258, 3, 32}}, sixSamples), "TIFF 32-bit integer samples are not supported"},
        {"half float", BuildTiff({{258, 3, 16}, {339, 3, 3}}, sixSamples),
         "TIFF 16-bit float samples are not supported"},
        {"12-bit", BuildTiff({{258, 3, 12}}, sixSamples), "TIFF 12-bit samples are not supported"},
        {"BigTIFF", std::string("II+\0\x08\0\0\0\x10\0\0\0\0\0\0\0", 16), "BigTIFF files are not supported"},
        {"JPEG 2000", BuildTiff({{259, 3, 34712}}), "TIFF compression 34712 is not supported"},
        {"LZMA", BuildTiff({{259, 3, 34925}}), "TIFF LZMA compression is not supported"},
        {"RGB of 1 sample", BuildTiff({{277, 3, 1}}), "TIFF RGB of fewer than 3 samples a pixel"},
        // libtiff's RGBA reader names what it does not convert.
        {"transparency mask", BuildTiff({{262, 3, 4}}), "Sorry, can not handle image with PhotometricInterpretation=4"},
        {"directory cut", tif.substr(0, 9), "TIFF directory truncated"},
        // Without its strip libtiff would make the rows up.
        {"strip cut", BuildTiff().substr(0, BuildTiff().size() - 3), "TIFF data truncated"},
        // 49152 bytes of samples from 6 bytes of Deflate data, which gives at most 1032 bytes a byte.
        {"Deflate too short", BuildTiff({{256, 4, 16384}, {259, 3, 8}}), "TIFF data truncated"},
        // 3300 bytes of samples from 6 bytes of JPEG, which gives at most 512 bytes a byte.
        {"JPEG too short", BuildTiff({{256, 4, 1100}, {259, 3, 7}}), "TIFF data truncated"},
        // libjpeg would make the rest of the strip up.
        {"JPEG scan ended early", jpegCut, "JPEGLib: Corrupt JPEG data: premature end of data segment"},
        {"no columns", BuildTiff({{256, 4, 0}}), "image of 0 x 1 pixels holds none"},
        {"2^31 columns", BuildTiff({{256, 4, 0x80000000u}}), "image larger than the largest texture OpenGL supports"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test::RefusalReason(c.bytes), c.reason);
    }
}

// Files cut anywhere past their headers fail with a reason, never with made-up rows.
TEST(TiffDecoder, RefusesFilesCutShort)
{
    for (const char* file : {"picture.tif", "picture-alpha.tif", "tiles-odd-21x19.tif", "jpeg-ycbcr-21x19.tif",
                             "planar-lzw-alpha-5x3.tif"})
    {
        const std::string whole = test::ReadFile(test::Fixture("images", Tiff(file)));
        for (size_t cut : {size_t{1}, whole.size() / 3, whole.size() * 2 / 3})
        {
            SCOPED_TRACE(std::string(file) + " less " + std::to_string(cut) + " bytes");
            EXPECT_FALSE(test::RefusalReason(whole.substr(0, whole.size() - cut)).empty());
        }
    }
}
