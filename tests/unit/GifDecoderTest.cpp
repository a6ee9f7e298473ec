#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageFixture.h"
#include "TestSupport.h"

namespace
{
// Colour i of a table: distinct in each channel.
std::vector<unsigned char> Colour(int i)
{
    return {static_cast<unsigned char>(16 * i), static_cast<unsigned char>(255 - 16 * i),
            static_cast<unsigned char>(100 + i)};
}

// A colour table of 2^bits colours, and the packed field's low bits that give its size.
std::string Colours(int bits)
{
    std::string table;
    for (int i = 0; i < 1 << bits; ++i)
        for (unsigned char c : Colour(i))
            table += static_cast<char>(c);
    return table;
}

// LZW data of the indices, each code a literal after a clear code, so the code width never grows; then the end
// code, in sub-blocks.
std::string Lzw(int codeSize, const std::vector<int>& indices)
{
    const int clear = 1 << codeSize, width = codeSize + 1;
    std::vector<int> codes;
    for (int index : indices)
        codes.insert(codes.end(), {clear, index});
    codes.push_back(clear + 1);
    std::string bytes;
    unsigned bits = 0, count = 0;
    for (int code : codes)
    {
        bits |= static_cast<unsigned>(code) << count;
        for (count += width; count >= 8; count -= 8, bits >>= 8)
            bytes += static_cast<char>(bits & 0xFF);
    }
    if (count > 0)
        bytes += static_cast<char>(bits);
    std::string blocks(1, static_cast<char>(codeSize));
    for (size_t at = 0; at < bytes.size(); at += 255)
    {
        const std::string block = bytes.substr(at, 255);
        blocks += static_cast<char>(block.size()) + block;
    }
    return blocks + '\0';
}

// GIF89a with its screen and a global table of 2^bits colours (0: none), then the records and the trailer.
std::string Gif(int width, int height, int bits, const std::string& records)
{
    const char packed = static_cast<char>(bits > 0 ? 0x80 | (bits - 1) : 0);
    return "GIF89a" + test::LittleEndian(width, 2) + test::LittleEndian(height, 2) + packed + '\0' + '\0' +
           (bits > 0 ? Colours(bits) : "") + records + ';';
}

struct Frame
{
    int left, top, width, height;
    std::vector<int> indices;
    bool interlaced = false;
    int localBits = 0; // a local table of 2^localBits colours, taken before the global one
    int codeSize = 4;
};

std::string FrameRecord(const Frame& f)
{
    const int packed = (f.localBits > 0 ? 0x80 | (f.localBits - 1) : 0) | (f.interlaced ? 0x40 : 0);
    return ',' + test::LittleEndian(f.left, 2) + test::LittleEndian(f.top, 2) + test::LittleEndian(f.width, 2) +
           test::LittleEndian(f.height, 2) + static_cast<char>(packed) + (f.localBits > 0 ? Colours(f.localBits) : "") +
           Lzw(f.codeSize, f.indices);
}

// A graphics control extension with a transparent index.
std::string Control(int transparent)
{
    return std::string("!\xF9\x04\x01\0\0", 6) + static_cast<char>(transparent) + '\0';
}

std::string Comment()
{
    return std::string("!\xFE\x05hello\0", 9);
}

// The pixels of a frame's indices in a table's colours, each with an alpha when alpha is set; transparent
// is the index that comes out transparent black.
std::vector<unsigned char> Pixels(const std::vector<int>& indices, bool alpha, int transparent = -1)
{
    std::vector<unsigned char> pixels;
    for (int i : indices)
    {
        const std::vector<unsigned char> c = i == transparent ? std::vector<unsigned char>{0, 0, 0} : Colour(i);
        pixels.insert(pixels.end(), c.begin(), c.end());
        if (alpha)
            pixels.push_back(i == transparent ? 0 : 255);
    }
    return pixels;
}
}

// ImageMagick's GIFs of picture-256.png, itself picture.png brought to 256 colours, hold its pixels exactly.
TEST(GifDecoderTest, DecodesImageMagicksFilesToTheirPictures)
{
    const char* cases[][2] = {
        {"gif/picture.gif", "gif/picture-256.png"},
        {"gif/picture-interlaced.gif", "gif/picture-256.png"},
        {"gif/picture-2frames.gif", "gif/picture-256.png"}, // the second frame is the picture upside down
        {"gif/picture-transparent.gif", "gif/picture-transparent.png"},
        {"gif/picture-offset.gif", "gif/picture-offset.png"}, // a 64 x 48 frame at (40, 50) of a 128 x 128 screen
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c[0]);
        const test::ImageDifference difference =
            test::CompareImages(test::DecodeFixtureImage(c[0]), test::DecodeFixtureImage(c[1]));
        EXPECT_EQ(difference.largest, 0);
    }
}

TEST(GifDecoderTest, PlacesTheFirstFrameOnItsScreen)
{
    // Interlaced rows come stored 0, 8, 4, 2, 6, 1, 3, 5, 7, 9; each row's index is its place.
    const std::vector<int> interlaced = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    const std::vector<int> rows = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // A 2 x 1 frame at (1, 1) of a 3 x 2 screen: the rest transparent black.
    std::vector<unsigned char> offset(4 * 6, 0);
    const std::vector<unsigned char> frame = Pixels({5, 6}, true);
    std::copy(frame.begin(), frame.end(), offset.begin() + 4 * 4);
    struct Case
    {
        const char* name;
        std::string file;
        int width, height, channels;
        std::vector<unsigned char> pixels;
    };
    const Case cases[] = {
        {"interlaced", Gif(1, 10, 4, FrameRecord({0, 0, 1, 10, interlaced, true})), 1, 10, 3, Pixels(rows, false)},
        {"not interlaced", Gif(2, 5, 4, FrameRecord({0, 0, 2, 5, rows})), 2, 5, 3, Pixels(rows, false)},
        {"local colours before the global ones",
         Gif(2, 1, 1, FrameRecord({0, 0, 2, 1, {3, 7}, false, 3})), 2, 1, 3, Pixels({3, 7}, false)},
        {"global colours", Gif(3, 1, 2, FrameRecord({0, 0, 3, 1, {1, 3, 2}, false, 0, 2})), 3, 1, 3,
         Pixels({1, 3, 2}, false)},
        {"a transparent index", Gif(3, 1, 2, Control(3) + FrameRecord({0, 0, 3, 1, {1, 3, 2}, false, 0, 2})), 3, 1,
         4, Pixels({1, 3, 2}, true, 3)},
        {"the control extension among others",
         Gif(3, 1, 2, Comment() + Control(1) + Comment() + FrameRecord({0, 0, 3, 1, {1, 3, 1}, false, 0, 2})), 3, 1,
         4, Pixels({1, 3, 1}, true, 1)},
        {"the screen partly uncovered", Gif(3, 2, 4, FrameRecord({1, 1, 2, 1, {5, 6}})), 3, 2, 4, offset},
        {"only the first frame", Gif(2, 1, 4, FrameRecord({0, 0, 2, 1, {5, 6}}) + FrameRecord({0, 0, 2, 1, {1, 1}})),
         2, 1, 3, Pixels({5, 6}, false)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::ExpectPixels(test::DecodeOrFail(c.file), c.width, c.height, c.channels, c.pixels);
    }
}

TEST(GifDecoderTest, RefusesDamagedFilesWithTheirReason)
{
    const std::string picture = test::ReadFile(test::Fixture("images", "gif/picture.gif"));
    const std::string whole = FrameRecord({0, 0, 2, 2, {1, 2, 3, 4}});
    // The frame's end code comes after 3 of its 4 pixels.
    const std::string short_ = FrameRecord({0, 0, 2, 2, {1, 2, 3}});
    struct Case
    {
        const char* name;
        std::string file;
        const char* reason;
    };
    // GIF sides are 16-bit: 65535 is the largest a file can claim.
    const Case cases[] = {
        {"no width", Gif(0, 2, 4, whole), "image of 0 x 2 pixels holds none"},
        {"no height", Gif(2, 0, 4, whole), "image of 2 x 0 pixels holds none"},
        {"65535 x 65535", Gif(65535, 65535, 4, whole), "image larger than the largest texture OpenGL supports"},
        {"frame past the right side", Gif(2, 2, 4, FrameRecord({1, 0, 2, 2, {1, 2, 3, 4}})),
         "GIF frame reaches past its screen"},
        {"frame past the bottom", Gif(2, 2, 4, FrameRecord({0, 1, 2, 2, {1, 2, 3, 4}})),
         "GIF frame reaches past its screen"},
        {"frame of no pixels", Gif(2, 2, 4, FrameRecord({0, 0, 0, 2, {}})), "GIF frame holds no pixels"},
        {"no colour map", Gif(2, 2, 0, whole), "GIF frame has no colour map"},
        {"index past the colour map", Gif(2, 1, 1, FrameRecord({0, 0, 2, 1, {1, 3}, false, 0, 2})),
         "GIF pixel outside its colour map"},
        {"no image", Gif(2, 2, 4, Comment()), "GIF holds no image"},
        {"screen cut short", picture.substr(0, 9), "GIF data truncated"},
        {"colour map cut short", picture.substr(0, 40), "GIF data truncated"},
        {"frame descriptor cut short", Gif(2, 2, 4, whole).substr(0, 13 + 48 + 5), "GIF data truncated"},
        {"LZW data cut short", picture.substr(0, picture.size() / 2), "GIF data truncated"},
        {"LZW data ending early", Gif(2, 2, 4, short_), "Image EOF detected before image complete"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::RefusalReason(c.file), c.reason);
    }
}

// A file cut anywhere is refused as cut short, never half filled.
TEST(GifDecoderTest, RefusesEveryCutOfImageMagicksFile)
{
    const std::string file = test::ReadFile(test::Fixture("images", "gif/picture-interlaced.gif"));
    for (size_t size = 6; size < file.size() - 2; size += 53)
    {
        SCOPED_TRACE(size);
        EXPECT_EQ(test::RefusalReason(file.substr(0, size)), "GIF data truncated");
    }
}

// The screen is the picture while it is at most 2048 x 2048 pixels or four times the frame's area; a larger one
// that dwarfs its frame gives the frame's rectangle alone.
TEST(GifDecoderTest, KeepsTheScreenUnlessItDwarfsTheFrame)
{
    struct Case
    {
        const char* name;
        Frame frame;
        int screenWidth, screenHeight;
        int width, height, channels;
        int x, y; // where the frame's first pixel lands
    };
    const std::vector<int> wide(4096 * 257, 5);
    const Case cases[] = {
        {"2048 x 2048 around 2 pixels", {2046, 2047, 2, 1, {5, 6}}, 2048, 2048, 2048, 2048, 4, 2046, 2047},
        {"a quarter covered", {0, 768, 4096, 257, wide}, 4096, 1025, 4096, 1025, 4, 0, 768},
        // A row fewer: 4 x 4096 x 256 pixels fall short of the screen's 4096 x 1025.
        {"a row less than a quarter covered", {0, 768, 4096, 256, {wide.begin(), wide.end() - 4096}}, 4096, 1025, 4096,
         256, 3, 0, 0},
        {"2049 x 2048 around 2 pixels", {5, 7, 2, 1, {5, 6}}, 2049, 2048, 2, 1, 3, 0, 0},
        {"16384 x 16384 around 1 pixel", {0, 0, 1, 1, {5}}, 16384, 16384, 1, 1, 3, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const DecodedImage image = test::DecodeOrFail(Gif(c.screenWidth, c.screenHeight, 4, FrameRecord(c.frame)));
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.channels, c.channels);
        const std::vector<unsigned char> first = Pixels({5}, c.channels == 4);
        EXPECT_EQ(test::PixelAt(image, c.x, c.y), std::vector<int>(first.begin(), first.end()));
        if (c.channels == 4)
        {
            EXPECT_EQ(test::PixelAt(image, c.width - 1, c.y - 1), std::vector<int>(4, 0)); // uncovered: clear
        }
    }
}
