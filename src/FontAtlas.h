#pragma once
#include <cstdint>

#include "Texture.h"

struct FT_FaceRec_;

// Metrics of one rasterised character and its place in the atlas row.
struct GlyphInfo
{
    int16_t advanceX;
    int16_t advanceY;
    uint16_t width;
    uint16_t height;
    int16_t left;
    int16_t top;
    uint16_t atlasX;
};

// The printable ASCII characters of the UI font rasterised once into a one-row GL_R8 texture (in mId), glyphs
// top-aligned side by side, with their metrics.
class FontAtlas : public Texture
{
public:
    static constexpr int kFirstChar = 32;
    static constexpr int kGlyphCount = 95; // 32 (space) to 126 (tilde)

    FontAtlas();

    // Rasterises the font at 12 points and the given resolution. Called once, on a new atlas.
    int Load(int dpi);

    GlyphInfo mGlyphs[kGlyphCount];
    uint32_t mWidth;
    uint32_t mHeight;
    uint32_t mMaxAscent;

private:
    int Rasterise(FT_FaceRec_* face, int dpi);
    void FillRow(FT_FaceRec_* face);
};
