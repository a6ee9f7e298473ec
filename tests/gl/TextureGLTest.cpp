#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GLCallCounter.h"
#include "GLFixture.h"
#include "ImageTexture.h"
#include "PixelRgb.h"
#include "ScreenQuad.h"
#include "Shader.h"
#include "Texture.h"

namespace
{
// Expected failure lines start with this, since LogCapture::Lines() has already cut off the time
// stamp.
const std::string kError = "[E]  [Texture] ";

// Open descriptors of this process: a load must close its file on every path.
size_t OpenFiles()
{
    // Walking the folder opens a descriptor that is counted too, so the total is useful only when
    // compared with another total from this function.
    size_t count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd"); it != std::filesystem::directory_iterator();
         ++it)
        ++count;
    return count;
}

GLint Parameter(GLenum name)
{
    // A query that OpenGL rejects leaves the variable untouched, so the caller then sees 0.
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

// A mipmap level that was never specified reports a width and height of 0, so a missing level
// fails a size check instead of going unnoticed.
GLint LevelParameter(GLint level, GLenum name)
{
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    return value;
}

// Level 0 of the bound texture in its own pixel format, rows tightly packed, top row of the image first.
std::vector<int> LevelZero(GLenum format, int components)
{
    // The cast comes first so that the whole product is computed as size_t. A 3 x 2 RGB texture
    // gives 3 * 2 * 3 = 18 bytes.
    const size_t size = static_cast<size_t>(LevelParameter(0, GL_TEXTURE_WIDTH)) *
                        LevelParameter(0, GL_TEXTURE_HEIGHT) * components;
    std::vector<unsigned char> bytes(size);
    // With the default alignment of 4, a 9-byte row of three RGB texels would start its successor
    // at byte 12, and the second row would end at byte 21, past the 18-byte buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, bytes.data());
    // Widened to int so that EXPECT_NEAR can subtract values and failures print numbers instead of
    // characters.
    return std::vector<int>(bytes.begin(), bytes.end());
}

// Loads a file that must fail; returns the single log line it gave.
std::string FailedLoadLine(const std::string& path)
{
    Texture texture;
    // Counted before the capture starts, because an active capture holds a descriptor of its own.
    const size_t files = OpenFiles();
    test::LogCapture log;
    EXPECT_EQ(Texture::Load(path.c_str(), &texture), -1);
    EXPECT_EQ(texture.mId, 0u);
    // Lines() ends the capture and releases its descriptor, so it has to run before OpenFiles() is
    // asked again below.
    const std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(OpenFiles(), files) << "the file was left open";
    EXPECT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    // The EXPECT above does not stop the function, so an empty log still has to be handled before
    // indexing.
    return lines.empty() ? std::string() : lines[0];
}
}

TEST_F(GLTest, TextureDecodesEachFormatFromItsContentWithItsOwnChannelsUnflipped)
{
    const std::vector<int> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 64, 32};
    struct Case
    {
        const char* file;
        GLint internalFormat;
        GLenum format;
        int components;
        std::vector<int> texels;
        int tolerance;
    };
    // JPEG is lossy: at quality 100 without chroma subsampling these texels come back within 2 steps; 3 allows
    // a different decoder rounding.
    const Case cases[] = {
        {"rgb3x2.png", GL_RGB8, GL_RGB, 3, rgb, 0},
        {"rgb3x2.jpg", GL_RGB8, GL_RGB, 3, rgb, 3},
        {"rgb3x2.tga", GL_RGB8, GL_RGB, 3, rgb, 0},
        {"rgb3x2-bottomup.tga", GL_RGB8, GL_RGB, 3, rgb, 0},
        {"rgb3x2-rle.tga", GL_RGB8, GL_RGB, 3, rgb, 0},
        {"jpeg-named.png", GL_RGB8, GL_RGB, 3, rgb, 3},
        {"grey3x1.png", GL_R8, GL_RED, 1, {40, 0, 200}, 0},
        {"grey3x1.jpg", GL_R8, GL_RED, 1, {40, 0, 200}, 3},
        {"grey1bit3x1.png", GL_R8, GL_RED, 1, {255, 0, 255}, 0},
        {"rgb3x2-palette.png", GL_RGB8, GL_RGB, 3, rgb, 0},
        {"rgb3x2-16bit-interlaced.png", GL_RGB8, GL_RGB, 3, rgb, 0},
        // Samples come as stored, whatever gamma the file names: maps of bumps and normals are data.
        {"linear-gamma2x1.png", GL_RGB8, GL_RGB, 3, {64, 128, 200, 10, 20, 30}, 0},
        {"rgba3x1.png", GL_RGBA8, GL_RGBA, 4, {10, 20, 30, 127, 10, 20, 30, 127, 10, 20, 30, 127}, 0},
        {"rgb3x2.bmp", GL_RGB8, GL_RGB, 3, rgb, 0},
        {"rgb3x2.ppm", GL_RGB8, GL_RGB, 3, rgb, 0},
        {"grey3x1.pgm", GL_R8, GL_RED, 1, {40, 0, 200}, 0},
        {"rgb3x2.gif", GL_RGB8, GL_RGB, 3, rgb, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string path = test::Fixture("images", c.file);
        Texture texture;
        const size_t files = OpenFiles();
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        test::LogCapture log;
        ASSERT_EQ(Texture::Load(path.c_str(), &texture), 0);
        EXPECT_EQ(log.Lines(),
                  std::vector<std::string>{"[I]  [Texture] \"" + path + "\" successfully loaded; mipmaps generated"});
        EXPECT_EQ(OpenFiles(), files);
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, 4) << "the unpack alignment must be left as it was";

        ASSERT_NE(texture.mId, 0u);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), texture.mId);
        EXPECT_EQ(LevelParameter(0, GL_TEXTURE_INTERNAL_FORMAT), c.internalFormat);
        const std::vector<int> texels = LevelZero(c.format, c.components);
        ASSERT_EQ(texels.size(), c.texels.size());
        for (size_t i = 0; i < texels.size(); ++i)
            EXPECT_NEAR(texels[i], c.texels[i], c.tolerance) << "byte " << i;
    }
}

TEST_F(GLTest, TextureLeavesTrilinearRepeatingFilteringWithAFullMipChain)
{
    Texture texture;
    test::LogCapture log;
    ASSERT_EQ(Texture::Load(test::Fixture("images", "rgb3x2.png").c_str(), &texture), 0);
    EXPECT_EQ(Parameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(Parameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(Parameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(Parameter(GL_TEXTURE_WRAP_T), GL_REPEAT);
    // 3 x 2 halves to 1 x 1 at level 1, the end of the chain.
    EXPECT_EQ(LevelParameter(1, GL_TEXTURE_WIDTH), 1);
    EXPECT_EQ(LevelParameter(1, GL_TEXTURE_HEIGHT), 1);
    // The generated level has to keep the three-channel format of level 0.
    EXPECT_EQ(LevelParameter(1, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB8);
}

TEST_F(GLTest, TextureOfAGreyImageSamplesAsGrey)
{
    // By default a one-channel texture samples as (r, 0, 0, 1), so the equal channels expected at
    // the end show that the red value also reached green and blue.
    Shader view;
    Texture texture;
    {
        // Keeps the log lines of the two loads out of the test output; the capture ends with this
        // block.
        test::LogCapture quiet;
        ASSERT_EQ(view.Load("shaders/Texture.vert", "shaders/Texture.frag"), 0);
        ASSERT_EQ(Texture::Load(test::Fixture("images", "grey3x1.png").c_str(), &texture), 0);
    }
    // Nearest sampling so that each third of the screen shows one texel exactly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    ScreenQuad quad;
    glUseProgram(view.mProgram);
    // The sampler reads texture unit 0, so the loaded texture has to be bound there.
    glUniform1i(view.mUniforms[ShaderUniform::TexDiffuse], 0);
    glUniform1i(view.mUniforms[ShaderUniform::SingleChannel], 0);
    const GLfloat identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glUniformMatrix4fv(view.mUniforms[ShaderUniform::ModelMatrix], 1, GL_FALSE, identity);
    quad.Draw();
    // Three texels span the width, so their centres lie at 1/6, 3/6 and 5/6. The two samples hit
    // the first texel, 40, and the third, 200.
    EXPECT_EQ(RgbOf(ReadPixel(kWidth / 6, kHeight / 2)), (std::vector<int>{40, 40, 40}));
    EXPECT_EQ(RgbOf(ReadPixel(kWidth * 5 / 6, kHeight / 2)), (std::vector<int>{200, 200, 200}));
}

TEST_F(GLTest, TextureRefusesAnEmptyFileWithTheSizeMessage)
{
    test::TempDir dir;
    const std::string path = dir.Write("empty.png", "");
    const std::string line = FailedLoadLine(path);
    // Only the start is compared, because the text after the colon is not fixed by this test.
    EXPECT_TRUE(test::StartsWith(line, kError + "Unable to determine file size for \"" + path + "\": ")) << line;
}

TEST_F(GLTest, TextureGivesTheDecodersReasonForADamagedImage)
{
    test::TempDir dir;
    // The first half of a good PNG still has its signature, so decoding begins and then runs out
    // of data, while words.png matches no image type at all.
    const std::string png = test::ReadFile(test::Fixture("images", "rgb3x2.png"));
    const std::string paths[] = {
        dir.Write("words.png", "this is no image at all"),
        dir.Write("truncated.png", png.substr(0, png.size() / 2)),
    };
    for (const std::string& path : paths)
    {
        const std::string line = FailedLoadLine(path);
        // Read straight after the failed load, before the next load can replace the reason.
        const std::string reason = ImageTexture::LastResult();
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(line, kError + "Error while loading texture \"" + path + "\": " + reason);
    }
    // The loop only shows that the line repeats LastResult(); this pins the actual wording once.
    EXPECT_EQ(FailedLoadLine(paths[0]), kError + "Error while loading texture \"" + paths[0] + "\": unknown image type");
}

TEST_F(GLTest, TextureReportsAMissingFileAndAShortRead)
{
    const std::string missing = FailedLoadLine("no/such/image.png");
    const std::string open = kError + "Error while loading texture \"no/such/image.png\": ";
    EXPECT_TRUE(test::StartsWith(missing, open)) << missing;
    EXPECT_GT(missing.size(), open.size()) << "SDL's reason is missing";

    // sysfs reports a whole page as the size of a file that holds a few bytes.
    const char* path = "/sys/devices/system/cpu/online";
    // Reads the file to learn how many bytes it really yields. If it held "0-7" and a newline, the
    // log line would have to say "read 4 of ".
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An unopened stream also gives empty text, so a system without this file skips here, after
    // the missing-file checks have run.
    if (text.empty())
        GTEST_SKIP() << path << " is not readable here";
    const std::string shortRead = FailedLoadLine(path);
    // The prefix stops after "of " because the reported size depends on the page size of the
    // machine.
    EXPECT_TRUE(test::StartsWith(shortRead, kError + "Error while loading texture \"" + path + "\": read " +
                                          std::to_string(text.size()) + " of "))
        << shortRead;
}

TEST_F(GLTest, TextureWithoutANameMakesNoGLCallWhenDestroyed)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    {
        // The inner blocks make each Texture destructor run while the counter is still in place.
        GLCallCounter<glad_glDeleteTextures> deletes;
        {
            Texture empty;
        }
        EXPECT_EQ(deletes.Count(), 0);
        {
            Texture named;
            // Storing the name hands it to the Texture, whose destructor then makes the one
            // expected call. The count was 0 before, so that call belongs to this object.
            named.mId = name;
        }
        EXPECT_EQ(deletes.Count(), 1);
    }
    // glDeleteTextures silently ignores names that no longer exist, so this is harmless if the
    // name is already gone.
    glDeleteTextures(1, &name);
}

TEST_F(GLTest, TextureRefusesAnImageWiderThanGLTextures)
{
    const std::string path = test::Fixture("images", "wider-than-gl.png"); // 32769 x 1
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // The image is one texel wider than 32768, so the refusal can only be expected from drivers
    // whose limit is at most that.
    if (maxSize > 32768)
        GTEST_SKIP() << "this driver takes textures of " << maxSize << " texels";
    EXPECT_EQ(FailedLoadLine(path), kError + "Error while loading texture \"" + path +
                                        "\": image larger than the largest texture OpenGL supports");
}

// Damaged files found by fuzzing and files that hold no picture: each fails with the decoder's reason in one Error
// line and leaves the texture without a name. The ctest timeout stands guard against a decoder that never returns.
TEST_F(GLTest, TextureRefusesDamagedAndEmptyImagesWithAReason)
{
    struct Case
    {
        const char* file;
        const char* reason; // nullptr: any reason the decoder gives
    };
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const Case cases[] = {
        {"repro-jpeg-dht-overflow.jpg", nullptr},
        {"repro-jpeg-progressive-undefined-huffman.jpg", nullptr},
        // The run-length scanline's start, then nothing: a decoder reading on past the end once hung here.
        {"repro-hdr-rle-hang.hdr", "Radiance HDR data truncated"},
        {"repro-hdr-zero-height.hdr", "image of 16 x 0 pixels holds none"},
        {"zero-height.tga", "image of 16 x 0 pixels holds none"},
        // An 18-byte header claiming 65535 x 65535 pixels: refused before the decoder allocates them.
        {"huge-header.tga", maxSize < 65535 ? "image larger than the largest texture OpenGL supports" : nullptr},
        // On this file SDL2_image's decoder freed memory it never allocated; giflib finds its records damaged.
        {"gif-lzw-bad-free.gif", "Wrong record type detected"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string path = test::Fixture("images", c.file);
        const std::string line = FailedLoadLine(path);
        const std::string reason = ImageTexture::LastResult();
        EXPECT_FALSE(reason.empty());
        if (c.reason != nullptr)
        {
            EXPECT_EQ(reason, c.reason);
        }
        EXPECT_EQ(line, kError + "Error while loading texture \"" + path + "\": " + reason);
    }
}

// Files cut short past a whole header, so each decoder starts on the pixels: the missing rest must fail the load
// instead of coming out as made-up rows.
TEST_F(GLTest, TextureRefusesAnImageCutShort)
{
    struct Case
    {
        const char* file;
        size_t cut; // bytes taken off the end
    };
    const Case cases[] = {
        {"rgb3x2.png", 16}, {"rgb3x2.jpg", 2}, {"rgb3x2.jpg", 40}, {"rgb3x2.bmp", 4},
        {"rgb3x2.ppm", 4},  {"rgb3x2.tga", 1}, {"rgb3x2-rle.tga", 1}, {"rgb3x2.gif", 4},
        {"hdr/picture.hdr", 1}, {"dds/nv-bc1.dds", 1}, {"dds/im-none.dds", 1}, {"psd/rgb8-raw.psd", 1},
        {"psd/rgb8-rle.psd", 1}, {"pkm/picture.pkm", 1}, {"pvr/v3-pvrtc4-8x8.pvr", 1},
        {"pvr/legacy-rgb565-4x2.pvr", 1}, {"sdl/picture.qoi", 9}, {"tiff/picture.tif", 4}, {"sdl/picture.webp", 4},
        {"../models/formats/tile.pic", 1}, // no tool writes PIC: the texture wall's tile serves
    };
    test::TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " less " + std::to_string(c.cut) + " bytes");
        const std::string whole = test::ReadFile(test::Fixture("images", c.file));
        const std::string name = std::filesystem::path(c.file).filename().string();
        const std::string path = dir.Write(name, whole.substr(0, whole.size() - c.cut));
        const std::string line = FailedLoadLine(path);
        EXPECT_EQ(line, kError + "Error while loading texture \"" + path + "\": " + ImageTexture::LastResult());
    }
}
