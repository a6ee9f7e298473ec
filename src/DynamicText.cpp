/*
 * Lays a string out as textured quads from a glyph atlas and keeps the result in a vertex buffer,
 * redoing only what differs from the previous string. SetText finds the common prefix, enlarges
 * the blocks if the string needs it, writes the new quads, stores the text for the next comparison
 * and uploads the changed tail. Quads before the first difference stay valid because a character's
 * place depends only on the characters before it. The GL context must be current for SetText and
 * for destruction.
 */
#include "DynamicText.h"

#include <glad/gl.h>

#include <algorithm>
#include <cstring>

#include "Allocator.h"
#include "FontAtlas.h"
#include "Logger.h"

namespace
{
const char* const kTag = "DynamicText";
constexpr int kTextTag = 5;
constexpr size_t kVerticesPerChar = 6;
constexpr uint16_t kLineGap = 5;

size_t CommonPrefix(const char* a, const char* b)
{
    // Stopping at a's NUL also covers a shorter b, whose NUL then differs from a[n].
    size_t n = 0;
    while (a[n] != '\0' && a[n] == b[n])
        ++n;
    return n;
}

// A quad that would start left of or above the origin starts at 0 and keeps its size, so the unsigned
// coordinates never wrap round to the far edge.
uint16_t QuadStart(uint16_t pen, int offset)
{
    return static_cast<uint16_t>(std::max(pen + offset, 0));
}

// Two triangles, counter-clockwise on screen under a y-down projection: top-left, bottom-left, top-right and
// top-right, bottom-left, bottom-right.
void WriteQuad(TextVertex* out, uint16_t x, uint16_t y, uint16_t a, const GlyphInfo& g)
{
    const uint16_t x0 = QuadStart(x, g.left);
    // The pen's y is the top of the line: with y 0, ascent 20 and g.top 15 the quad starts at 5,
    // which puts the baseline at 20.
    const uint16_t y0 = QuadStart(static_cast<uint16_t>(y + a), -g.top);
    const uint16_t x1 = static_cast<uint16_t>(x0 + g.width);
    const uint16_t y1 = static_cast<uint16_t>(y0 + g.height);
    const uint16_t u0 = g.atlasX;
    const uint16_t u1 = static_cast<uint16_t>(u0 + g.width);
    // Texture rows run from 0 to the glyph's height, so each glyph must begin at the atlas's top
    // row.
    const uint16_t h = g.height;
    out[0] = {x0, y0, u0, 0};
    out[1] = {x0, y1, u0, h};
    out[2] = {x1, y0, u1, 0};
    out[3] = {x1, y0, u1, 0};
    out[4] = {x0, y1, u0, h};
    out[5] = {x1, y1, u1, h};
}

// Slots of a character that draws nothing: zone memory holds old contents, so they are zeroed into
// zero-area triangles.
void WriteNothing(TextVertex* out)
{
    std::fill(out, out + kVerticesPerChar, TextVertex{0, 0, 0, 0});
}

bool HasGlyph(unsigned char code)
{
    return code >= FontAtlas::kFirstChar && code < FontAtlas::kFirstChar + FontAtlas::kGlyphCount;
}
}

DynamicText::DynamicText(Allocator* allocator, FontAtlas* atlas)
    : mAllocator(allocator), mAtlas(atlas), mCapacity(0), mText(nullptr), mVertexCount(0), mVertices(nullptr),
      mVao(0), mVbo(0)
{
}

DynamicText::~DynamicText()
{
    if (mVbo != 0)
        glDeleteBuffers(1, &mVbo);
    if (mVao != 0)
        glDeleteVertexArrays(1, &mVao);
    // The blocks go back to the allocator they came from, which therefore has to outlive this
    // object.
    if (mText != nullptr)
        mAllocator->Free(mText);
    if (mVertices != nullptr)
        mAllocator->Free(mVertices);
}

int DynamicText::SetText(const char* text)
{
    if (text == nullptr || mAllocator == nullptr || mAtlas == nullptr)
        return -1;
    const size_t length = strlen(text);
    // Going from "fps 59" to "fps 61" keeps 4 characters, so vertices 24 to 35 are rewritten and
    // 96 bytes uploaded.
    const size_t unchanged = mText != nullptr ? CommonPrefix(text, mText) : 0;
    const size_t need = length + 1;
    const bool grown = need > mCapacity;
    if (grown && Grow(need, unchanged) != 0)
        return -1;
    mVertexCount = static_cast<uint32_t>(kVerticesPerChar * length);
    LayOut(text, length, unchanged);
    // text may lie in mText; never when growing, since the block always ends with the NUL of its longest string.
    memmove(mText, text, need);
    return UploadVertices(unchanged, grown);
}

int DynamicText::Grow(size_t need, size_t unchanged)
{
    // Both blocks are obtained before an old one is freed, so a failure leaves the previous text
    // and vertices intact.
    char* text = static_cast<char*>(mAllocator->Allocate(need, kTextTag));
    if (text == nullptr)
    {
        Logger::Instance()->Log(LogLevel::Error, kTag, "Couldn't allocate memory for %zu chars", need);
        return -1;
    }
    const size_t vertexCount = kVerticesPerChar * (need - 1);
    TextVertex* vertices = static_cast<TextVertex*>(mAllocator->Allocate(vertexCount * sizeof(TextVertex), kTextTag));
    if (vertices == nullptr)
    {
        Logger::Instance()->Log(LogLevel::Error, kTag, "Couldn't allocate memory for %zu vertices", vertexCount);
        mAllocator->Free(text);
        return -1;
    }
    // Only the quads of the unchanged prefix are worth carrying over; LayOut writes the rest.
    if (mVertices != nullptr)
        memcpy(vertices, mVertices, kVerticesPerChar * unchanged * sizeof(TextVertex));
    if (mText != nullptr)
        mAllocator->Free(mText);
    if (mVertices != nullptr)
        mAllocator->Free(mVertices);
    mText = text;
    mVertices = vertices;
    mCapacity = need;
    return 0;
}

void DynamicText::LayOut(const char* text, size_t length, size_t unchanged)
{
    const uint16_t ascent = static_cast<uint16_t>(mAtlas->mMaxAscent);
    uint16_t x = 0;
    uint16_t y = 0;
    // The walk starts at the first character even when its quad is kept, since the pen position is
    // not stored between calls.
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char code = static_cast<unsigned char>(text[i]);
        // Codes outside the table lay out as nothing and do not move the pen.
        const GlyphInfo* glyph = HasGlyph(code) ? &mAtlas->mGlyphs[code - FontAtlas::kFirstChar] : nullptr;
        if (i >= unchanged)
        {
            TextVertex* slots = mVertices + kVerticesPerChar * i;
            if (glyph != nullptr)
                WriteQuad(slots, x, y, ascent, *glyph);
            else
                WriteNothing(slots);
        }
        if (code == '\n')
        {
            x = 0;
            y = static_cast<uint16_t>(y + ascent + kLineGap);
        }
        else if (glyph != nullptr)
        {
            x = static_cast<uint16_t>(x + glyph->advanceX);
            y = static_cast<uint16_t>(y + glyph->advanceY);
        }
    }
}

int DynamicText::UploadVertices(size_t unchanged, bool grown)
{
    if (mVao == 0)
        glGenVertexArrays(1, &mVao);
    glBindVertexArray(mVao);
    if (mVbo == 0)
        glGenBuffers(1, &mVbo);
    glBindBuffer(GL_ARRAY_BUFFER, mVbo);
    if (grown)
    {
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(TextVertex) * mVertexCount), mVertices,
                     GL_DYNAMIC_DRAW);
    }
    else
    {
        // When the new string is a prefix of the old one, first equals mVertexCount and zero bytes
        // are uploaded.
        const size_t first = kVerticesPerChar * unchanged;
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(sizeof(TextVertex) * first),
                        static_cast<GLsizeiptr>(sizeof(TextVertex) * (mVertexCount - first)), mVertices + first);
    }
    glEnableVertexAttribArray(0);
    // Position and atlas texel reach the shader as one attribute of four unnormalised floats.
    glVertexAttribPointer(0, 4, GL_UNSIGNED_SHORT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);
    return 0;
}
