// PSD merged images against the PNGs they were made from (by ImageMagick, GIMP, Krita, DevIL and FreeImage), files
// built from the layout to tell transparency from a saved channel and matted colour from straight, and damaged files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ImageFixture.h"
#include "TestSupport.h"

namespace
{
// The fields of a PSD header, the image resource and layer sections, and the image data section, after empty
// colour mode data.
struct PsdLayout
{
    unsigned channels = 1;
    uint32_t width = 3;
    uint32_t height = 1;
    unsigned depth = 8;
    unsigned mode = 1;
    unsigned compression = 0;
    std::string data = "abc";
    unsigned version = 1;
    std::string resources;
    std::string layers;
};

std::string BuildPsd(const PsdLayout& psd)
{
    return "8BPS" + test::BigEndian(psd.version, 2) + std::string(6, '\0') + test::BigEndian(psd.channels, 2) +
           test::BigEndian(psd.height, 4) + test::BigEndian(psd.width, 4) + test::BigEndian(psd.depth, 2) +
           test::BigEndian(psd.mode, 2) + test::BigEndian(0, 4) + test::BigEndian(psd.resources.size(), 4) +
           psd.resources + test::BigEndian(psd.layers.size(), 4) + psd.layers + test::BigEndian(psd.compression, 2) +
           psd.data;
}

// An image resource: signature, id, its name as a Pascal string padded to even, the data's size, the data padded
// to even.
std::string Resource(unsigned id, const std::string& data, const std::string& name = "")
{
    const std::string pascal = static_cast<char>(name.size()) + name;
    return "8BIM" + test::BigEndian(id, 2) + pascal + std::string(pascal.size() % 2, '\0') +
           test::BigEndian(data.size(), 4) + data + std::string(data.size() % 2, '\0');
}

// A layer info's content: the signed count, then that many layer records, each empty (no pixels, no channels,
// normal blending, no mask, no blending ranges, an empty name padded to 4).
std::string LayerRecords(int count)
{
    std::string records = test::BigEndian(static_cast<uint16_t>(count), 2);
    for (int layer = 0; layer < std::abs(count); ++layer)
        records += std::string(18, '\0') + "8BIMnorm" + test::Bytes({255, 0, 0, 0}) + test::BigEndian(12, 4) +
                   test::BigEndian(0, 4) + test::BigEndian(0, 4) + std::string(4, '\0');
    return records;
}

// A layer and mask section: the layer info of that count, an empty global mask.
std::string Layers(int count)
{
    const std::string info = LayerRecords(count);
    return test::BigEndian(info.size(), 4) + info + test::BigEndian(0, 4);
}

// The same as 16-bit files hold it: the layer info empty, the layers in an Lr16 block after the global mask.
std::string Layers16(int count)
{
    const std::string info = LayerRecords(count);
    return test::BigEndian(0, 4) + test::BigEndian(0, 4) + "8BIMMt16" + test::BigEndian(0, 4) + "8BIMLr16" +
           test::BigEndian(info.size(), 4) + info;
}

// picture-alpha.png and the like sampled down to 16 x 16, with 4 columns of alpha 0; GIMP stores those white, as
// every writer that mattes over white must, and un-matting keeps them so.
DecodedImage WhiteWhereTransparent(DecodedImage image)
{
    for (size_t at = 0; at < image.pixels.size(); at += image.channels)
        if (image.pixels[at + image.channels - 1] == 0)
            std::fill_n(image.pixels.begin() + at, image.channels - 1, 255);
    return image;
}

struct FixtureCase
{
    const char* file;
    const char* source; // nullptr: grey with alpha, as ImageMagick's grey-and-alpha fixture was made
    bool matted;        // stored blended over white, which the decode undoes
    int largest;        // the largest difference from the source allowed
};

// ImageMagick, Krita, DevIL and FreeImage store straight colour, and the 16-bit files are scaled back to 8 bits, so
// these round-trip exactly; Krita's keep the colour of fully transparent pixels, and its corner of picture-alpha.png
// has none such but samples nearer black than its alpha (32 to 59) allows over white. GIMP mattes over white in 8
// bits: half a level of its rounding grows by 255 / alpha when un-matted, and the least alpha here above 0 is 94, so
// 0.5 x 255 / 94 = 1.4, plus half a level of ours: 2 at most. Its 16-bit file rounds the same way once ours has
// brought it to 8 bits. The selection file's fourth channel is "Alpha 1", so it gives the RGB source.
const FixtureCase kFixtures[] = {
    {"rgb8-raw.psd", "picture.png", false, 0},
    {"rgb8-rle.psd", "picture.png", false, 0},
    {"rgb16.psd", "picture.png", false, 0},
    {"grey.psd", "picture-grey.png", false, 0},
    {"greyalpha.psd", nullptr, false, 0},
    {"rgba.psd", "picture-alpha.png", false, 0},
    {"gimp-rgba.psd", "psd/alpha-16x16.png", true, 2},
    {"gimp-rgba16.psd", "psd/alpha-16x16.png", true, 2},
    {"gimp-greyalpha.psd", "psd/grey-alpha-16x16.png", true, 2},
    {"gimp-rgb-selection.psd", "psd/rgb-16x16.png", false, 0},
    {"devil-rgba.psd", "psd/alpha-16x16.png", false, 0},
    {"freeimage-rgba.psd", "psd/alpha-16x16.png", false, 0},
    {"krita-rgba.psd", "psd/alpha-16x16.png", false, 0},
    {"krita-rgba16.psd", "psd/alpha-16x16.png", false, 0},
    {"krita-greyalpha.psd", "psd/grey-alpha-16x16.png", false, 0},
    {"krita-rgb.psd", "psd/rgb-16x16.png", false, 0},
    {"krita-rgba-corner.psd", "psd/alpha-corner-16x16.png", false, 0},
};

TEST(PsdDecoder, DecodesFilesOfEachWriterAsTheirSource)
{
    for (const FixtureCase& c : kFixtures)
    {
        SCOPED_TRACE(c.file);
        const DecodedImage source = c.source != nullptr ? test::DecodeFixtureImage(c.source) : test::GreyWithAlpha();
        const DecodedImage expected = c.matted ? WhiteWhereTransparent(source) : source;
        const DecodedImage image = test::DecodeFixtureImage(std::string("psd/") + c.file);
        EXPECT_LE(test::CompareImages(image, expected).largest, c.largest);
    }
}

// One pixel of 1 byte a channel, or 2 in the 16-bit cases: the channels kept are the first ones.
TEST(PsdDecoder, TellsTransparencyFromASavedChannel)
{
    struct Case
    {
        const char* what;
        unsigned mode;
        unsigned channels;
        std::string resources;
        std::string layers;
        unsigned depth;
        int kept;
    };
    const std::string name = Resource(1006, "\x07" "Alpha 1");
    const std::string resolution = Resource(1005, std::string(16, '\0'));
    const Case cases[] = {
        {"a layer count of 1", 3, 4, name, Layers(1), 8, 3},
        {"a layer count of 2, no names", 3, 4, "", Layers(2), 8, 3},
        {"a layer count of -1", 3, 4, "", Layers(-1), 8, 4},
        {"grey, a layer count of 1", 1, 2, "", Layers(1), 8, 1},
        {"grey, a layer count of -1", 1, 2, "", Layers(-1), 8, 2},
        {"no layers, an alpha name", 3, 4, name, "", 8, 3},
        {"no layers, a Unicode alpha name", 3, 4, Resource(1045, test::BigEndian(1, 4) + test::BigEndian('A', 2)),
         Layers(0), 8, 3},
        {"no layers, an alpha identifier", 3, 4, resolution + Resource(1053, test::BigEndian(1, 4)), "", 8, 3},
        {"no layers, no names", 3, 4, resolution, Layers(0), 8, 4},
        // A misplaced padding byte would lose the alpha name behind these.
        {"no layers, an alpha name after an odd name and odd data", 3, 4, Resource(1000, "x", "ab") + name, "", 8, 3},
        {"no layers, an alpha name after even name and data", 3, 4, Resource(1000, "xy", "a") + name, "", 8, 3},
        {"Lr16 count of -1", 3, 4, name, Layers16(-1), 16, 4},
        {"Lr16 count of 1", 3, 4, "", Layers16(1), 16, 3},
        {"a layer info longer than its section", 3, 4, name, test::BigEndian(100, 4) + LayerRecords(-1), 8, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PsdLayout psd;
        psd.width = 1;
        psd.mode = c.mode;
        psd.channels = c.channels;
        psd.depth = c.depth;
        psd.resources = c.resources;
        psd.layers = c.layers;
        const std::string samples = "abcd";
        std::vector<unsigned char> expected(samples.begin(), samples.begin() + c.kept);
        psd.data.clear();
        for (unsigned channel = 0; channel < c.channels; ++channel)
            psd.data += (c.depth == 16 ? std::string(1, samples[channel]) : "") + samples[channel];
        const DecodedImage image = test::DecodeOrFail(BuildPsd(psd));
        EXPECT_EQ(image.channels, c.kept);
        // 'a' x 257 in 16 bits is 'a' in 8.
        EXPECT_EQ(image.pixels, expected);
    }
}

// Three pixels whose transparency the layer count declares, each channel's plane in turn.
std::string MergedRgba(const std::vector<std::vector<unsigned char>>& pixels)
{
    PsdLayout psd;
    psd.width = static_cast<uint32_t>(pixels.size());
    psd.mode = 3;
    psd.channels = 4;
    psd.layers = Layers(-1);
    psd.data.clear();
    for (int channel = 0; channel < 4; ++channel)
        for (const std::vector<unsigned char>& pixel : pixels)
            psd.data += static_cast<char>(pixel[channel]);
    return BuildPsd(psd);
}

TEST(PsdDecoder, UnmattesOnlyColourThatLiesAsFarFromWhiteAsItsAlphaAllows)
{
    struct Case
    {
        const char* what;
        std::vector<std::vector<unsigned char>> stored;
        std::vector<unsigned char> decoded;
    };
    const Case cases[] = {
        // (100, 200, 0) under alpha 51 over white: stored = straight x 51 / 255 + 204 = (224, 244, 204); back:
        // 255 - (255 - stored) x 255 / 51 = 255 - 31 x 5, 255 - 11 x 5, 255 - 51 x 5. The transparent white pixel
        // and the opaque one stay.
        {"matted over white",
         {{224, 244, 204, 51}, {255, 255, 255, 0}, {10, 20, 30, 255}},
         {100, 200, 0, 51, 255, 255, 255, 0, 10, 20, 30, 255}},
        // A fully transparent pixel that is not white: straight colour, kept.
        {"transparent colour not white",
         {{224, 244, 204, 51}, {254, 255, 255, 0}, {10, 20, 30, 255}},
         {224, 244, 204, 51, 254, 255, 255, 0, 10, 20, 30, 255}},
        // 203 under alpha 51 lies further from white than 255 - 51 = 204: straight colour, kept.
        {"a sample below 255 - alpha",
         {{224, 244, 203, 51}, {255, 255, 255, 0}, {10, 20, 30, 255}},
         {224, 244, 203, 51, 255, 255, 255, 0, 10, 20, 30, 255}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test::DecodeOrFail(MergedRgba(c.stored)).pixels, c.decoded);
    }
}

TEST(PsdDecoder, ReadsPackBitsRunsCopiesAndNoOps)
{
    PsdLayout psd;
    psd.width = 6;
    psd.compression = 1;
    // 6 bytes: a copy of 2, the no-op 128, a repeat of 3, a copy of 1.
    psd.data = test::BigEndian(8, 2) + std::string("\x01pq\x80\xFEr\x00s", 8);
    EXPECT_EQ(test::DecodeOrFail(BuildPsd(psd)).pixels, (std::vector<unsigned char>{'p', 'q', 'r', 'r', 'r', 's'}));
}

TEST(PsdDecoder, Rounds16BitSamplesToNearest)
{
    PsdLayout psd;
    psd.depth = 16;
    psd.data = test::BigEndian(0x0080, 2) + test::BigEndian(0x0081, 2) + test::BigEndian(0xFFFF, 2);
    EXPECT_EQ(test::DecodeOrFail(BuildPsd(psd)).pixels, (std::vector<unsigned char>{0, 1, 255}));
}

TEST(PsdDecoder, TakesAlphaAndPassesOverFurtherChannels)
{
    struct Case
    {
        unsigned mode;
        unsigned channels;
        std::vector<unsigned char> pixels;
    };
    const Case cases[] = {
        {1, 3, {'a', 'b'}},
        {3, 3, {'a', 'b', 'c'}},
        {3, 5, {'a', 'b', 'c', 'd'}},
    };
    for (const Case& c : cases)
    {
        PsdLayout psd;
        psd.width = 1;
        psd.mode = c.mode;
        psd.channels = c.channels;
        psd.data = std::string("abcde", c.channels);
        const DecodedImage image = test::DecodeOrFail(BuildPsd(psd));
        EXPECT_EQ(image.channels, static_cast<int>(c.pixels.size()));
        EXPECT_EQ(image.pixels, c.pixels);
    }
}

struct DamagedCase
{
    const char* what;
    std::string bytes;
    const char* reason;
};

PsdLayout With(void (*change)(PsdLayout&))
{
    PsdLayout psd;
    change(psd);
    return psd;
}

std::string Packed(const std::string& row, unsigned count)
{
    PsdLayout psd;
    psd.compression = 1;
    psd.data = test::BigEndian(count, 2) + row;
    return BuildPsd(psd);
}

TEST(PsdDecoder, RefusesDamagedAndUnsupportedFiles)
{
    const std::string rle = test::ReadFile(test::Fixture("images", "psd/rgb8-rle.psd"));
    const std::string raw = test::ReadFile(test::Fixture("images", "psd/rgb8-raw.psd"));
    const std::string image = BuildPsd(PsdLayout());
    const DamagedCase cases[] = {
        {"header cut", rle.substr(0, 20), "PSD data truncated"},
        {"resources cut", rle.substr(0, 40), "PSD data truncated"},
        {"byte counts cut", rle.substr(0, 4700), "PSD data truncated"},
        {"rows cut", rle.substr(0, rle.size() - 10), "PSD data truncated"},
        {"raw planes cut", raw.substr(0, raw.size() - 1), "PSD data truncated"},
        {"section longer than the file", image.substr(0, 26) + test::BigEndian(1000, 4) + image.substr(30),
         "PSD data truncated"},
        {"width 0", BuildPsd(With([](PsdLayout& p) { p.width = 0; })), "image of 0 x 1 pixels holds none"},
        {"height 0", BuildPsd(With([](PsdLayout& p) { p.height = 0; })), "image of 3 x 0 pixels holds none"},
        {"width 2^31", BuildPsd(With([](PsdLayout& p) { p.width = 1u << 31; })),
         "image larger than the largest texture OpenGL supports"},
        {"height 2^31", BuildPsd(With([](PsdLayout& p) { p.height = 1u << 31; })),
         "image larger than the largest texture OpenGL supports"},
        {"no channels", BuildPsd(With([](PsdLayout& p) { p.channels = 0; })), "PSD channel count 0 absurd"},
        {"57 channels", BuildPsd(With([](PsdLayout& p) { p.channels = 57; })), "PSD channel count 57 absurd"},
        {"RGB in 2 channels", BuildPsd(With([](PsdLayout& p) { p.mode = 3, p.channels = 2; })),
         "PSD RGB image of 2 channels"},
        {"depth 7", BuildPsd(With([](PsdLayout& p) { p.depth = 7; })), "PSD depth of 7 bits absurd"},
        {"depth 1", BuildPsd(With([](PsdLayout& p) { p.depth = 1; })), "PSD 1-bit images are not supported"},
        {"depth 32", BuildPsd(With([](PsdLayout& p) { p.depth = 32; })), "PSD 32-bit images are not supported"},
        {"bitmap", BuildPsd(With([](PsdLayout& p) { p.mode = 0; })), "PSD bitmap images are not supported"},
        {"indexed", BuildPsd(With([](PsdLayout& p) { p.mode = 2; })), "PSD indexed-colour images are not supported"},
        {"CMYK", BuildPsd(With([](PsdLayout& p) { p.mode = 4; })), "PSD CMYK images are not supported"},
        {"multichannel", BuildPsd(With([](PsdLayout& p) { p.mode = 7; })), "PSD multichannel images are not supported"},
        {"duotone", BuildPsd(With([](PsdLayout& p) { p.mode = 8; })), "PSD duotone images are not supported"},
        {"Lab", BuildPsd(With([](PsdLayout& p) { p.mode = 9; })), "PSD Lab images are not supported"},
        {"mode 5", BuildPsd(With([](PsdLayout& p) { p.mode = 5; })), "PSD colour mode 5 unknown"},
        {"mode 10", BuildPsd(With([](PsdLayout& p) { p.mode = 10; })), "PSD colour mode 10 unknown"},
        {"PSB", BuildPsd(With([](PsdLayout& p) { p.version = 2; })), "PSB large documents are not supported"},
        {"version 3", BuildPsd(With([](PsdLayout& p) { p.version = 3; })), "PSD version 3 unknown"},
        {"ZIP", BuildPsd(With([](PsdLayout& p) { p.compression = 2; })),
         "PSD ZIP-compressed image data is not supported"},
        {"ZIP with prediction", BuildPsd(With([](PsdLayout& p) { p.compression = 3; })),
         "PSD ZIP-compressed image data is not supported"},
        {"compression 4", BuildPsd(With([](PsdLayout& p) { p.compression = 4; })), "PSD compression 4 unknown"},
        {"repeat past the row", Packed("\xFDr", 2), "PSD packed row longer than the row"},
        {"copy past the row", Packed("\x03pqrs", 5), "PSD packed row longer than the row"},
        {"copy past the byte count", Packed("\x02pqr", 3), "PSD packed row runs past its byte count"},
        {"row of runs ending early", Packed("\xFFr", 2), "PSD packed row runs past its byte count"},
        {"byte count too small for any row", Packed("\x01pq", 1), "PSD packed row runs past its byte count"},
        {"byte count past the data", Packed("\x02pqr", 5), "PSD data truncated"},
        // Before 16384 x 16384 pixels are allocated, every row's byte count must reach 2 x 128 and the rows must be
        // in the data: here each count is 257 (0x0101) and no row follows.
        {"16384 x 16384 in its byte counts alone", BuildPsd(With([](PsdLayout& p) {
             p.width = p.height = 16384, p.compression = 1, p.data = std::string(2 * 16384, '\x01');
         })),
         "PSD data truncated"},
        {"16384 x 16384 in rows of 2 bytes", BuildPsd(With([](PsdLayout& p) {
             p.width = p.height = 16384, p.compression = 1, p.data = std::string(2 * 16384 * 2, '\0');
             for (size_t at = 1; at < 2 * 16384; at += 2)
                 p.data[at] = 2;
         })),
         "PSD packed row runs past its byte count"},
    };
    for (const DamagedCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test::RefusalReason(c.bytes), c.reason);
    }
}
}
