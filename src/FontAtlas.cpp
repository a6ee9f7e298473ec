#include "FontAtlas.h"

#include <glad/gl.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <algorithm>
#include <cstddef>
#include <vector>

#include "Logger.h"
#include "WholeFile.h"

namespace
{
const char* const kTag = "FontAtlas";
const char* const kFontPath = "fonts/hobo.ttf";
constexpr FT_F26Dot6 kCharHeight = 12 * 64; // 12 points in 26.6 fixed point
constexpr uint32_t kMaxRowWidth = 65535;    // atlasX is 16 bits

struct RowSize
{
    uint32_t width;
    uint32_t height;
    uint32_t maxAscent;
};

// Renders into face->glyph, which the next load overwrites, so a caller must use the slot before
// loading another character. A character that fails is skipped by both passes: it takes no width
// and its GlyphInfo stays zero.
bool LoadGlyph(FT_Face face, int index)
{
    if (FT_Load_Char(face, FontAtlas::kFirstChar + index, FT_LOAD_RENDER) != 0)
    {
        Logger::Instance()->Log(LogLevel::Warning, kTag, "Error loading font character for %d", index);
        return false;
    }
    return true;
}

// The glyph's coverage, 0 to 255, as rows of exactly bitmap.width bytes. Rows are read by their pitch, which
// holds padding and is negative for rows stored bottom first; 1-, 2- and 4-bit bitmaps (those of bitmap fonts)
// and colour ones are converted to one byte a pixel first and scaled from their grey levels to 255.
void GlyphCoverage(FT_GlyphSlot slot, std::vector<unsigned char>& coverage)
{
    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    const FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY && FT_Bitmap_Convert(slot->library, bitmap, &converted, 1) == 0)
        bitmap = &converted;
    const unsigned width = slot->bitmap.width;
    const unsigned rows = slot->bitmap.rows;
    coverage.assign(static_cast<size_t>(width) * rows, 0);
    // A bitmap that could not be converted stays blank rather than be read in a layout it does not have.
    if (bitmap->pixel_mode == FT_PIXEL_MODE_GRAY && bitmap->buffer != nullptr && bitmap->width == width &&
        bitmap->rows == rows)
    {
        const int levels = bitmap->num_grays > 1 ? bitmap->num_grays - 1 : 255;
        const ptrdiff_t pitch = bitmap->pitch;
        const unsigned char* top = bitmap->buffer + (pitch < 0 ? -pitch * (static_cast<ptrdiff_t>(rows) - 1) : 0);
        for (unsigned y = 0; y < rows; ++y)
            for (unsigned x = 0; x < width; ++x)
                coverage[static_cast<size_t>(y) * width + x] =
                    static_cast<unsigned char>(top[y * pitch + x] * 255 / levels);
    }
    FT_Bitmap_Done(slot->library, &converted);
}

RowSize MeasureRow(FT_Face face)
{
    RowSize row = {0, 0, 0};
    for (int i = 0; i < FontAtlas::kGlyphCount; ++i)
    {
        if (!LoadGlyph(face, i))
            continue;
        const FT_GlyphSlot slot = face->glyph;
        row.width += slot->bitmap.width;
        row.height = std::max(row.height, static_cast<uint32_t>(slot->bitmap.rows));
        // The bearing is in 26.6 fixed point, so 576 becomes 9 pixels. Negative bearings are left
        // out because the cast to unsigned would make them huge and win the maximum.
        if (slot->metrics.horiBearingY > 0)
            row.maxAscent = std::max(row.maxAscent, static_cast<uint32_t>(slot->metrics.horiBearingY >> 6));
    }
    return row;
}

bool RowFits(const RowSize& row)
{
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    // The smaller limit wins: a driver maximum of 16384 gives 16384, one of 131072 gives 65535. A
    // negative answer counts as 0 before the unsigned cast.
    const uint32_t limit = std::min(kMaxRowWidth, static_cast<uint32_t>(std::max(maxTextureSize, 0)));
    if (row.width <= limit)
        return true;
    Logger::Instance()->Log(LogLevel::Error, kTag, "Font atlas row of %u pixels exceeds the limit of %u pixels",
                            row.width, limit);
    return false;
}
}

FontAtlas::FontAtlas() : mGlyphs(), mWidth(0), mHeight(0), mMaxAscent(0)
{
}

int FontAtlas::Load(int dpi)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
    {
        Logger::Instance()->Log(LogLevel::Error, kTag, "Couldn't init FreeType");
        return -1;
    }
    // FreeType reads the face from this buffer until the face is released; its last byte is a NUL of our own.
    std::vector<char> font;
    FT_Face face = nullptr;
    int result = ReadWholeFile(kFontPath, "font", kTag, font);
    if (result == 0 && FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(font.data()),
                                          static_cast<FT_Long>(font.size() - 1), 0, &face) != 0)
    {
        Logger::Instance()->Log(LogLevel::Error, kTag, "Couldn't load font: %s", kFontPath);
        // Keeps the cleanup below from releasing a face that was not created.
        face = nullptr;
        result = -1;
    }
    if (result == 0)
        result = Rasterise(face, dpi);
    if (face != nullptr)
        FT_Done_Face(face);
    // The face goes before its library, and the font buffer outlives both because it is destroyed
    // on return.
    FT_Done_FreeType(library);
    return result;
}

int FontAtlas::Rasterise(FT_FaceRec_* face, int dpi)
{
    // A width of 0 means the same as the height. 12 points at 96 dpi are 12 * 96 / 72 = 16 pixels.
    FT_Set_Char_Size(face, 0, kCharHeight, dpi, dpi);
    // Measured first and kept only when the row fits, so a refused font leaves the atlas untouched.
    const RowSize row = MeasureRow(face);
    if (!RowFits(row))
        return -1;
    mWidth = row.width;
    mHeight = row.height;
    mMaxAscent = row.maxAscent;

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Coverage rows are exactly bitmap.width bytes; later uploads of the program rely on this too.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The null pointer reserves the row without pixels; FillRow then writes into the texture bound
    // here.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, mWidth, mHeight, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    FillRow(face);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // There is a single level, and GL's default minifying filter expects mipmaps, without which
    // the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    mId = texture;
    return 0;
}

void FontAtlas::FillRow(FT_FaceRec_* face)
{
    uint16_t x = 0;
    std::vector<unsigned char> coverage;
    for (int i = 0; i < kGlyphCount; ++i)
    {
        if (!LoadGlyph(face, i))
            continue;
        const FT_GlyphSlot slot = face->glyph;
        GlyphCoverage(slot, coverage);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, 0, slot->bitmap.width, slot->bitmap.rows, GL_RED, GL_UNSIGNED_BYTE,
                        coverage.data());
        GlyphInfo& glyph = mGlyphs[i];
        glyph.advanceX = static_cast<int16_t>(slot->advance.x >> 6);
        glyph.advanceY = static_cast<int16_t>(slot->advance.y >> 6);
        glyph.width = static_cast<uint16_t>(slot->bitmap.width);
        glyph.height = static_cast<uint16_t>(slot->bitmap.rows);
        glyph.left = static_cast<int16_t>(slot->bitmap_left);
        glyph.top = static_cast<int16_t>(slot->bitmap_top);
        glyph.atlasX = x;
        x = static_cast<uint16_t>(x + slot->bitmap.width);
    }
}
