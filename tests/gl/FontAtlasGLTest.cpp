#include "GLFixture.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <dirent.h>

#include <algorithm>
#include <string>

#include "FontAtlas.h"

namespace
{
// The same font opened straight through FreeType at a pixel size, to hold the atlas against.
class ReferenceFace
{
public:
    explicit ReferenceFace(int pixelsPerEm)
    {
        FT_Init_FreeType(&mLibrary);
        FT_New_Face(mLibrary, "fonts/hobo.ttf", 0, &mFace);
        FT_Set_Pixel_Sizes(mFace, 0, pixelsPerEm);
    }
    ~ReferenceFace()
    {
        FT_Done_Face(mFace);
        FT_Done_FreeType(mLibrary);
    }
    FT_GlyphSlot Render(int code)
    {
        return FT_Load_Char(mFace, code, FT_LOAD_RENDER) == 0 ? mFace->glyph : nullptr;
    }

private:
    FT_Library mLibrary = nullptr;
    FT_Face mFace = nullptr;
};

int OpenFileCount()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (readdir(dir) != nullptr)
        ++count;
    closedir(dir);
    return count;
}

GLint BoundTexture()
{
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    return bound;
}

void ExpectEmpty(const FontAtlas& atlas)
{
    EXPECT_EQ(atlas.mId, 0u);
    EXPECT_EQ(atlas.mWidth, 0u);
    EXPECT_EQ(atlas.mHeight, 0u);
    EXPECT_EQ(atlas.mMaxAscent, 0u);
    const GlyphInfo* end = atlas.mGlyphs + FontAtlas::kGlyphCount;
    EXPECT_TRUE(std::all_of(atlas.mGlyphs, end, [](const GlyphInfo& g) {
        return g.advanceX == 0 && g.advanceY == 0 && g.width == 0 && g.height == 0 && g.left == 0 && g.top == 0 &&
               g.atlasX == 0;
    }));
}
}

class FontAtlasTest : public GLTest
{
};

struct DpiCase
{
    int dpi;
    int pixelsPerEm;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DpiCase& c, std::ostream* out)
{
    *out << c.dpi << "dpi";
}

class FontAtlasAtDpi : public GLTest, public ::testing::WithParamInterface<DpiCase>
{
};

// 12 points at the given DPI: every glyph matches FreeType's rendering at dpi / 6 pixels per em.
TEST_P(FontAtlasAtDpi, MatchesTheFontAtTwelvePoints)
{
    FontAtlas atlas;
    ASSERT_EQ(atlas.Load(GetParam().dpi), 0);
    ReferenceFace reference(GetParam().pixelsPerEm);
    uint32_t height = 0;
    uint32_t ascent = 0;
    for (int i = 0; i < FontAtlas::kGlyphCount; ++i)
    {
        const FT_GlyphSlot slot = reference.Render(FontAtlas::kFirstChar + i);
        ASSERT_NE(slot, nullptr);
        const GlyphInfo& glyph = atlas.mGlyphs[i];
        EXPECT_EQ(glyph.advanceX, slot->advance.x >> 6) << "character " << FontAtlas::kFirstChar + i;
        EXPECT_EQ(glyph.advanceY, slot->advance.y >> 6);
        EXPECT_EQ(glyph.width, slot->bitmap.width);
        EXPECT_EQ(glyph.height, slot->bitmap.rows);
        EXPECT_EQ(glyph.left, slot->bitmap_left);
        EXPECT_EQ(glyph.top, slot->bitmap_top);
        height = std::max(height, static_cast<uint32_t>(slot->bitmap.rows));
        if (slot->metrics.horiBearingY > 0)
            ascent = std::max(ascent, static_cast<uint32_t>(slot->metrics.horiBearingY >> 6));
    }
    EXPECT_EQ(atlas.mHeight, height);
    EXPECT_EQ(atlas.mMaxAscent, ascent);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, FontAtlasAtDpi, ::testing::Values(DpiCase{96, 16}, DpiCase{192, 32}));

TEST_F(FontAtlasTest, PutsTheGlyphsSideBySideInOneRow)
{
    FontAtlas atlas;
    ASSERT_EQ(atlas.Load(96), 0);
    uint32_t x = 0;
    for (const GlyphInfo& glyph : atlas.mGlyphs)
    {
        EXPECT_EQ(glyph.atlasX, x);
        x += glyph.width;
    }
    EXPECT_EQ(atlas.mWidth, x);
    // The space has no bitmap: it takes no columns but keeps its advance.
    const GlyphInfo& space = atlas.mGlyphs[0];
    EXPECT_EQ(space.width, 0);
    EXPECT_EQ(space.atlasX, atlas.mGlyphs[1].atlasX);
    EXPECT_GT(space.advanceX, 0);
}

TEST_F(FontAtlasTest, TextureHoldsEachBitmapTopAligned)
{
    FontAtlas atlas;
    ASSERT_EQ(atlas.Load(96), 0);
    ASSERT_NE(atlas.mId, 0u);
    const std::vector<float> texels = ReadTextureRed(atlas.mId, atlas.mWidth, atlas.mHeight);
    ReferenceFace reference(16);
    // Odd widths and descenders: rows must be packed, not padded to four bytes.
    for (char code : std::string("gjQ@~!"))
    {
        const GlyphInfo& glyph = atlas.mGlyphs[code - FontAtlas::kFirstChar];
        const FT_GlyphSlot slot = reference.Render(code);
        ASSERT_NE(slot, nullptr);
        for (unsigned row = 0; row < slot->bitmap.rows; ++row)
            for (unsigned column = 0; column < slot->bitmap.width; ++column)
            {
                const float expected = slot->bitmap.buffer[row * slot->bitmap.width + column] / 255.0f;
                const float actual = texels[row * atlas.mWidth + glyph.atlasX + column];
                ASSERT_NEAR(actual, expected, 0.5f / 255.0f) << code << " at " << column << ", " << row;
            }
    }
}

TEST_F(FontAtlasTest, LeavesNoTextureBoundAndUnpackAlignmentOne)
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    FontAtlas atlas;
    ASSERT_EQ(atlas.Load(96), 0);
    EXPECT_EQ(BoundTexture(), 0);
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);

    glBindTexture(GL_TEXTURE_2D, atlas.mId);
    GLint format = 0, width = 0, height = 0, minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(format, GL_R8);
    EXPECT_EQ(static_cast<uint32_t>(width), atlas.mWidth);
    EXPECT_EQ(static_cast<uint32_t>(height), atlas.mHeight);
    EXPECT_EQ(minFilter, GL_NEAREST);
    EXPECT_EQ(magFilter, GL_NEAREST);
    EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

struct BadFont
{
    const char* name;
    bool present;
    const char* contents;
    const char* line; // the one log line, up to SDL's error text
};

void PrintTo(const BadFont& c, std::ostream* out)
{
    *out << c.name;
}

class FontAtlasBadFont : public GLTest, public ::testing::WithParamInterface<BadFont>
{
};

// Each failure: one Error line, -1, an untouched atlas, no texture and no file left open.
TEST_P(FontAtlasBadFont, FailsWithOneErrorLine)
{
    test::TempDir dir;
    if (GetParam().present)
        dir.Write("fonts/hobo.ttf", GetParam().contents);
    test::ScopedWorkingDir inside(dir.Path());
    const int filesBefore = OpenFileCount();
    FontAtlas atlas;
    test::LogCapture log;
    const int result = atlas.Load(96);
    const std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(result, -1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(GetParam().line, 0), 0u) << lines[0];
    ExpectEmpty(atlas);
    EXPECT_EQ(BoundTexture(), 0);
    EXPECT_EQ(OpenFileCount(), filesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, FontAtlasBadFont,
    ::testing::Values(
        BadFont{"Missing", false, "", "[E]  [FontAtlas] Error while loading font \"fonts/hobo.ttf\": "},
        BadFont{"Empty", true, "", "[E]  [FontAtlas] Unable to determine file size for \"fonts/hobo.ttf\": "},
        BadFont{"Damaged", true, "not a font at all", "[E]  [FontAtlas] Couldn't load font: fonts/hobo.ttf"}),
    [](const ::testing::TestParamInfo<BadFont>& info) { return std::string(info.param.name); });

void ExpectRefused(int dpi)
{
    glBindTexture(GL_TEXTURE_2D, 0);
    FontAtlas atlas;
    test::LogCapture log;
    const int result = atlas.Load(dpi);
    const std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(result, -1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[E]  [FontAtlas] Font atlas row of ", 0), 0u) << lines[0];
    ExpectEmpty(atlas);
    EXPECT_EQ(BoundTexture(), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// At 10000 DPI the row is wider than 65535 pixels, more than a 16-bit atlasX can address.
TEST_F(FontAtlasTest, RefusesARowWiderThanSixteenBits)
{
    ExpectRefused(10000);
}

// The row grows with the DPI; one a fifth wider than the GL limit (and still below 65535) is refused too.
TEST_F(FontAtlasTest, RefusesARowWiderThanTheMaximumTextureSize)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    FontAtlas small;
    ASSERT_EQ(small.Load(96), 0);
    const double scale = 1.2 * maxSize / small.mWidth;
    if (scale * small.mWidth >= 65535.0)
        GTEST_SKIP() << "this GL's texture limit is not below the 16-bit one";
    ExpectRefused(static_cast<int>(96 * scale));
}
