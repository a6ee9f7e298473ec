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

bool IsZero(const GlyphInfo& g)
{
    return g.advanceX == 0 && g.advanceY == 0 && g.width == 0 && g.height == 0 && g.left == 0 && g.top == 0 &&
           g.atlasX == 0;
}

void ExpectEmpty(const FontAtlas& atlas)
{
    EXPECT_EQ(atlas.mId, 0u);
    EXPECT_EQ(atlas.mWidth, 0u);
    EXPECT_EQ(atlas.mHeight, 0u);
    EXPECT_EQ(atlas.mMaxAscent, 0u);
    EXPECT_TRUE(std::all_of(atlas.mGlyphs, atlas.mGlyphs + FontAtlas::kGlyphCount, IsZero));
}

// atlasX of each loaded entry is the sum of the bitmap widths of the loaded entries before it, and the row is as
// wide as all of them; a character that did not load has no place in the row.
void ExpectPackedRow(const FontAtlas& atlas, int skipped = -1)
{
    uint32_t x = 0;
    for (int i = 0; i < FontAtlas::kGlyphCount; ++i)
    {
        const GlyphInfo& glyph = atlas.mGlyphs[i];
        EXPECT_EQ(glyph.atlasX, i == skipped ? 0u : x) << "entry " << i;
        x += glyph.width;
    }
    EXPECT_EQ(atlas.mWidth, x);
}

uint32_t BigEndian(const std::string& bytes, size_t at, int size)
{
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | static_cast<uint8_t>(bytes.at(at + i));
    return value;
}

size_t TableOffset(const std::string& font, const char* tag)
{
    const uint32_t tables = BigEndian(font, 4, 2);
    for (uint32_t i = 0; i < tables; ++i)
        if (font.compare(12 + 16 * i, 4, tag) == 0)
            return BigEndian(font, 12 + 16 * i + 8, 4);
    ADD_FAILURE() << "no " << tag << " table";
    return 0;
}

// The shipped font with the outline of one character claiming 32767 contours, which FreeType refuses to load.
std::string FontWithBrokenGlyph(char code)
{
    std::string font = test::ReadFile("fonts/hobo.ttf");
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(font.data()), static_cast<FT_Long>(font.size()), 0,
                       &face);
    const FT_UInt glyph = face != nullptr ? FT_Get_Char_Index(face, code) : 0;
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    EXPECT_NE(glyph, 0u);
    // head.indexToLocFormat: 0 for halved 16-bit glyph offsets in loca, 1 for 32-bit ones.
    const bool longOffsets = BigEndian(font, TableOffset(font, "head") + 50, 2) != 0;
    const size_t loca = TableOffset(font, "loca");
    const size_t offset = longOffsets ? BigEndian(font, loca + 4 * glyph, 4) : 2 * BigEndian(font, loca + 2 * glyph, 2);
    const size_t at = TableOffset(font, "glyf") + offset;
    font[at] = '\x7f';
    font[at + 1] = '\xff';
    return font;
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
    int unborne = 0;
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
        else
            ++unborne;
    }
    EXPECT_EQ(atlas.mHeight, height);
    EXPECT_EQ(atlas.mMaxAscent, ascent);
    // Some glyphs (the space among them) do not rise above the baseline and must not count for the ascent.
    EXPECT_GE(unborne, 2);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, FontAtlasAtDpi, ::testing::Values(DpiCase{96, 16}, DpiCase{192, 32}),
                         [](const ::testing::TestParamInfo<DpiCase>& info) {
                             return std::to_string(info.param.dpi) + "dpi";
                         });

TEST_F(FontAtlasTest, PutsTheGlyphsSideBySideInOneRow)
{
    FontAtlas atlas;
    ASSERT_EQ(atlas.Load(96), 0);
    ExpectPackedRow(atlas);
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

// A character FreeType cannot load is skipped with a Warning in each pass: an all-zero entry, no columns in the row,
// and the other glyphs as they are in the whole font.
TEST_F(FontAtlasTest, SkipsACharacterThatCannotBeLoaded)
{
    FontAtlas whole;
    ASSERT_EQ(whole.Load(96), 0);
    const int broken = 'A' - FontAtlas::kFirstChar;
    test::TempDir dir;
    dir.Write("fonts/hobo.ttf", FontWithBrokenGlyph('A'));
    test::ScopedWorkingDir inside(dir.Path());
    FontAtlas atlas;
    test::LogCapture log;
    ASSERT_EQ(atlas.Load(96), 0);
    EXPECT_EQ(log.Lines(), std::vector<std::string>(2, "[W]  [FontAtlas] Error loading font character for 33"));
    EXPECT_TRUE(IsZero(atlas.mGlyphs[broken]));
    ExpectPackedRow(atlas, broken);
    EXPECT_EQ(atlas.mWidth, whole.mWidth - whole.mGlyphs[broken].width);
    EXPECT_EQ(atlas.mGlyphs[broken + 1].width, whole.mGlyphs[broken + 1].width);
}

// A bitmap font from the X11 set: FreeType renders its glyphs 1 bit a pixel, in rows padded to a pitch wider than
// the glyph. The atlas holds each as full coverage where a bit is set and none elsewhere.
TEST_F(FontAtlasTest, HoldsTheOneBitGlyphsOfABitmapFontAsFullOrNoCoverage)
{
    const std::string font = test::ReadFile("/usr/share/fonts/X11/misc/10x20.pcf.gz");
    ASSERT_FALSE(font.empty()) << "the set-up installs xfonts-base";
    test::TempDir dir;
    dir.Write("fonts/hobo.ttf", font);
    test::ScopedWorkingDir inside(dir.Path());
    FontAtlas atlas;
    {
        test::LogCapture quiet;
        ASSERT_EQ(atlas.Load(96), 0);
    }
    ExpectPackedRow(atlas);
    const std::vector<float> texels = ReadTextureRed(atlas.mId, atlas.mWidth, atlas.mHeight);
    ReferenceFace reference(20); // the font's one strike
    int set = 0;
    for (char code : std::string("Ag@~|#"))
    {
        const FT_GlyphSlot slot = reference.Render(code);
        ASSERT_NE(slot, nullptr);
        const FT_Bitmap& bitmap = slot->bitmap;
        ASSERT_EQ(bitmap.pixel_mode, FT_PIXEL_MODE_MONO);
        ASSERT_GT(bitmap.pitch, static_cast<int>(bitmap.width + 7) / 8) << "rows are not padded";
        const GlyphInfo& glyph = atlas.mGlyphs[code - FontAtlas::kFirstChar];
        ASSERT_EQ(glyph.width, bitmap.width);
        ASSERT_EQ(glyph.height, bitmap.rows);
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned column = 0; column < bitmap.width; ++column)
            {
                const bool inked = (bitmap.buffer[row * bitmap.pitch + column / 8] & (0x80 >> column % 8)) != 0;
                set += inked;
                ASSERT_EQ(texels[row * atlas.mWidth + glyph.atlasX + column], inked ? 1.0f : 0.0f)
                    << code << " at " << column << ", " << row;
            }
    }
    EXPECT_GT(set, 100);
}
