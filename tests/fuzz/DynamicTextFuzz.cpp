// Text layout over the UI font's atlas: the input is a sequence of strings split at NUL bytes, set one after
// the other on the same text, so that every string is laid out over the one before. After each, the text must
// hold the string, and its vertices, in memory and in the GL buffer, must be those of the same string laid out
// afresh. A string "\x01" followed by one byte n sets the text from its own copy, n characters in.

#include <glad/gl.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DynamicText.h"
#include "FontAtlas.h"
#include "FuzzCheck.h"
#include "OffscreenGL.h"
#include "ZoneAllocator.h"

namespace
{
constexpr char kFromOwnCopy = '\x01';

FontAtlas* gAtlas = nullptr;
ZoneAllocator* gZone = nullptr;

std::vector<TextVertex> BufferContents(const DynamicText& text)
{
    std::vector<TextVertex> vertices(text.mVertexCount);
    glBindBuffer(GL_ARRAY_BUFFER, text.mVbo);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices.size() * sizeof(TextVertex)),
                       vertices.data());
    return vertices;
}

bool SameVertices(const TextVertex* a, const TextVertex* b, size_t count)
{
    return count == 0 || memcmp(a, b, count * sizeof(TextVertex)) == 0;
}

void CheckAgainstFreshLayout(const DynamicText& text, const std::string& expected)
{
    FUZZ_CHECK(text.mText != nullptr && expected == text.mText);
    FUZZ_CHECK(text.mVertexCount == 6 * expected.size());
    FUZZ_CHECK(text.mCapacity >= expected.size() + 1);
    DynamicText fresh(gZone, gAtlas);
    FUZZ_CHECK(fresh.SetText(expected.c_str()) == 0);
    FUZZ_CHECK(SameVertices(text.mVertices, fresh.mVertices, text.mVertexCount));
    const std::vector<TextVertex> uploaded = BufferContents(text);
    FUZZ_CHECK(SameVertices(uploaded.data(), fresh.mVertices, uploaded.size()));
}
}

// The atlas is the one the viewer draws with: fonts/hobo.ttf under the working directory.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (CreateOffscreenGL(64, 64).context == nullptr)
    {
        fprintf(stderr, "no OpenGL context: %s\n", SDL_GetError());
        abort();
    }
    gAtlas = new FontAtlas();
    if (gAtlas->Load(96) != 0)
    {
        fprintf(stderr, "the font atlas did not load: run from the project root, after the set-up\n");
        abort();
    }
    gZone = new ZoneAllocator(size_t(16) << 20);
    FUZZ_CHECK(gZone->Init() == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        DynamicText text(gZone, gAtlas);
        size_t start = 0;
        while (start <= input.size())
        {
            size_t end = input.find('\0', start);
            if (end == std::string::npos)
                end = input.size();
            const std::string piece = input.substr(start, end - start);
            start = end + 1;
            if (piece.size() == 2 && piece[0] == kFromOwnCopy && text.mText != nullptr)
            {
                const size_t offset = static_cast<unsigned char>(piece[1]) % (strlen(text.mText) + 1);
                const std::string expected = text.mText + offset;
                FUZZ_CHECK(text.SetText(text.mText + offset) == 0);
                CheckAgainstFreshLayout(text, expected);
                continue;
            }
            FUZZ_CHECK(text.SetText(piece.c_str()) == 0);
            CheckAgainstFreshLayout(text, piece);
        }
    }
    FUZZ_CHECK(gZone->GetAllocCount() == 0);
    return 0;
}
