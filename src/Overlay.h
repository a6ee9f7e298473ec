#pragma once
#include <cstddef>
#include <cstdint>

#include <glm/glm.hpp>

#include "DynamicText.h"
#include "FontAtlas.h"

class Allocator;
class Ombrelux;
class Renderer;

// The six-line text overlay in the top-left corner: the frame rate and the SSAO settings, each line with a black
// shadow one pixel down and right. Lives for one run of the frame loop; the lines go before the atlas.
class Overlay
{
public:
    static constexpr int kLineCount = 6;
    static constexpr size_t kLineBufferSize = 128;

    explicit Overlay(Allocator* allocator);

    // Builds the atlas at the display's resolution and gives each line its initial text. A font that fails to load
    // leaves the atlas without glyphs, so the lines show nothing.
    void Init(int dpi);
    // Sets every line from the renderer's settings and the frame rate.
    void Update(const Ombrelux& renderer, float framesPerSecond);
    // Draws every line over what the frame drew, shadow first.
    void Draw(Renderer& renderer) const;

    const DynamicText& GetLine(int index) const;
    const glm::vec4& GetColour(int index) const;

    // Green at 4 samples, red at 128; components above 1 are kept.
    static glm::vec4 SampleColour(uint32_t kernelSize);

private:
    void SetLine(int index, const glm::vec4& colour, const char* text);
    // Formats into the one line buffer and returns it.
    const char* Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    FontAtlas mAtlas;
    DynamicText mLines[kLineCount];
    glm::vec4 mColours[kLineCount];
    char mBuffer[kLineBufferSize];
};
