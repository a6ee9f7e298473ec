#pragma once
#include <cstddef>
#include <cstdint>

class Allocator;
class FontAtlas;

// One vertex of laid-out text: pixels from the text's origin (y down) and atlas texels.
struct TextVertex
{
    uint16_t x;
    uint16_t y;
    uint16_t u;
    uint16_t v;
};
static_assert(sizeof(TextVertex) == 8, "text vertices are four 16-bit values");

// A string laid out over a font atlas as textured quads, six vertices per character, kept in a GL buffer.
// Made for text that changes every frame: only the vertices from the first changed character on are rebuilt and
// uploaded, and memory grows only for a string longer than any before.
class DynamicText
{
public:
    DynamicText(Allocator* allocator, FontAtlas* atlas);
    virtual ~DynamicText();

    DynamicText(const DynamicText&) = delete;
    DynamicText& operator=(const DynamicText&) = delete;

    // 0, or -1 when nothing was changed (no string, allocator or atlas, or out of memory).
    int SetText(const char* text);

    Allocator* mAllocator;
    FontAtlas* mAtlas;
    uint64_t mCapacity; // characters the blocks hold, NUL included
    char* mText;
    uint32_t mVertexCount;
    TextVertex* mVertices;
    uint32_t mVao;
    uint32_t mVbo;

private:
    int Grow(size_t need, size_t unchanged);
    void LayOut(const char* text, size_t length, size_t unchanged);
    int UploadVertices(size_t unchanged, bool grown);
};
