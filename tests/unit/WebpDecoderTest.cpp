// WebP through libwebp: still pictures (cwebp through ImageMagick, tests/fixtures/images/sdl/) and the first frame
// of animations written by img2webp, gif2webp and webpmux (tests/fixtures/images/webp/README.md).

#include <gtest/gtest.h>
#include <webp/demux.h>

#include <string>
#include <vector>

#include "ImageFixture.h"
#include "TestSupport.h"

namespace
{
std::string Fixture(const std::string& name)
{
    return test::ReadFile(test::Fixture("images", name));
}

// An extended file's canvas sides, 24 bits each less one, after "RIFF", the size, "WEBP", the chunk header and
// the flags.
std::string WithCanvas(std::string file, uint32_t width, uint32_t height)
{
    return file.replace(24, 6, test::LittleEndian(width - 1, 3) + test::LittleEndian(height - 1, 3));
}

// libwebp's animation decoder's first canvas, RGBA.
DecodedImage AnimationDecodersFirstCanvas(const std::string& file)
{
    const WebPData data = {reinterpret_cast<const uint8_t*>(file.data()), file.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    WebPAnimInfo info;
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    DecodedImage image;
    if (decoder != nullptr && WebPAnimDecoderGetInfo(decoder, &info) != 0 &&
        WebPAnimDecoderGetNext(decoder, &canvas, &timestamp) != 0)
    {
        image = {static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height), 4, {}};
        image.pixels.assign(canvas, canvas + 4 * static_cast<size_t>(info.canvas_width) * info.canvas_height);
    }
    WebPAnimDecoderDelete(decoder);
    return image;
}
}

// Every sample exact: lossless frames against the pictures they were made from, lossy ones against libwebp's own
// decode of the same frame (dwebp on the frame that webpmux takes out), which upsamples the chroma as we do.
TEST(WebpDecoder, DecodesStillPicturesAndTheFirstFrameOfAnimations)
{
    struct Case
    {
        const char* file;
        const char* reference;
    };
    const Case cases[] = {
        {"sdl/picture.webp", "picture.png"},
        {"sdl/picture-alpha.webp", "picture-alpha.png"},
        {"sdl/small-alpha-5x3.webp", "sdl/small-alpha-5x3.png"},
        {"sdl/picture-lossy.webp", "sdl/picture-lossy-decoded.png"},
        {"webp/anim-lossless.webp", "webp/first.png"},
        {"webp/anim-alpha-lossless.webp", "webp/first-alpha.png"},
        {"webp/anim-lossy.webp", "webp/anim-lossy-frame1.png"},
        {"webp/anim-alpha-lossy.webp", "webp/anim-alpha-lossy-frame1.png"},
        // The GIF's transparent red is transparent black, as ImageMagick gives the GIF's first frame.
        {"webp/gif-transparent.webp", "webp/gif-transparent-first.png"},
        // A 64 x 48 frame at (40, 50): the rest of the canvas transparent black, as the GIF decodes.
        {"webp/gif-offset.webp", "gif/picture-offset.png"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const DecodedImage image = test::DecodeFixtureImage(c.file);
        EXPECT_EQ(test::CompareImages(image, test::DecodeFixtureImage(c.reference)).largest, 0);
    }
}

// The first frame is decoded straight into the image; libwebp's animation decoder, which keeps canvases of its
// own, makes the same pixels of it, and the same alpha where the image has it; where the image is RGB, that
// decoder's alpha is opaque throughout.
TEST(WebpDecoder, FirstFrameIsWhatLibwebpsAnimationDecoderShows)
{
    for (const char* file : {"webp/anim-lossless.webp", "webp/anim-alpha-lossless.webp", "webp/anim-lossy.webp",
                             "webp/anim-alpha-lossy.webp", "webp/gif-transparent.webp", "webp/gif-offset.webp",
                             "webp/anim-offset.webp", "sdl/picture-lossy.webp"})
    {
        SCOPED_TRACE(file);
        const DecodedImage image = test::DecodeFixtureImage(file);
        const DecodedImage canvas = AnimationDecodersFirstCanvas(Fixture(file));
        ASSERT_EQ(canvas.channels, 4) << "libwebp's animation decoder refused the file";
        DecodedImage reference = {canvas.width, canvas.height, image.channels, {}};
        bool opaque = true;
        for (size_t at = 0; at < canvas.pixels.size(); at += 4)
        {
            reference.pixels.insert(reference.pixels.end(), &canvas.pixels[at], &canvas.pixels[at] + image.channels);
            opaque = opaque && canvas.pixels[at + 3] == 255;
        }
        EXPECT_TRUE(image.channels == 4 || opaque) << "RGB where libwebp's canvas has alpha";
        EXPECT_EQ(test::CompareImages(image, reference).largest, 0);
    }
}

// webpmux put a 6 x 4 frame at (4, 2) of a 16 x 12 canvas: RGBA, the frame's pixels there, transparent black
// elsewhere.
TEST(WebpDecoder, FirstFrameSmallerThanItsCanvasSitsAtItsOffset)
{
    const DecodedImage image = test::DecodeFixtureImage("webp/anim-offset.webp");
    const DecodedImage patch = test::DecodeFixtureImage("webp/patch.png");
    ASSERT_EQ(image.channels, 4);
    ASSERT_EQ(patch.channels, 3);
    DecodedImage expected = {16, 12, 4, std::vector<unsigned char>(16 * 12 * 4, 0)};
    for (int y = 0; y < patch.height; ++y)
        for (int x = 0; x < patch.width; ++x)
        {
            unsigned char* out = &expected.pixels[((y + 2) * 16 + x + 4) * 4];
            const std::vector<int> rgb = test::PixelAt(patch, x, y);
            out[0] = rgb[0], out[1] = rgb[1], out[2] = rgb[2], out[3] = 255;
        }
    EXPECT_EQ(test::CompareImages(image, expected).largest, 0);
}

TEST(WebpDecoder, RefusesHeadersThatClaimTooMuchOrTooLittle)
{
    const std::string still = Fixture("sdl/picture.webp");
    const std::string offset = Fixture("webp/anim-offset.webp");
    std::string damaged = Fixture("webp/anim-lossless.webp");
    // The first frame's lossless signature, after its ANMF header (16 bytes) and its VP8L chunk header.
    const size_t signature = damaged.find("ANMF") + 8 + 16 + 8;
    ASSERT_EQ(damaged[signature], '\x2f');
    damaged[signature] = 0;
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"first chunk cut", still.substr(0, 20), "WebP header truncated or of an unknown kind"},
        // The widest canvas an extended file can name.
        {"canvas of 2^24 columns", WithCanvas(offset, 1 << 24, 12),
         "image larger than the largest texture OpenGL supports"},
        // Its 6 x 4 first frame covers far less than 1/64 of a canvas above 4096 x 4096.
        {"canvas far beyond its first frame", WithCanvas(offset, 16384, 16384),
         "WebP canvas of 16384 x 16384 pixels far beyond its first frame of 6 x 4 is not supported"},
        {"frame past its canvas", WithCanvas(offset, 8, 12), "WebP data damaged"},
        {"frame bitstream damaged", damaged, "WebP data damaged"},
        // Found by fuzzing: 1048576 macroblocks in 81 bytes, where their modes alone take more than a bit each.
        {"lossy frame of 16383 x 16383 in 81 bytes", Fixture("webp/repro-lossy-huge-sides.webp"),
         "WebP lossy frame data too short for 16383 x 16383 pixels"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test::RefusalReason(c.bytes), c.reason);
    }
}

// Cut anywhere past its first chunk, a file is refused before a canvas is allocated.
TEST(WebpDecoder, RefusesFilesCutShort)
{
    for (const char* file : {"sdl/picture.webp", "sdl/picture-lossy.webp", "webp/anim-lossless.webp",
                             "webp/anim-alpha-lossy.webp", "webp/anim-offset.webp"})
    {
        const std::string whole = Fixture(file);
        for (size_t cut : {size_t{1}, whole.size() / 3, whole.size() * 2 / 3})
        {
            SCOPED_TRACE(std::string(file) + " less " + std::to_string(cut) + " bytes");
            EXPECT_EQ(test::RefusalReason(whole.substr(0, whole.size() - cut)), "WebP data truncated");
        }
    }
}
