/*
 * Keeps six lines of screen text in step with the renderer's settings. Init loads the atlas and
 * sets the starting texts, Update rewrites text and colour of each line, and Draw hands them to
 * the renderer. Formatted texts share one member buffer, so each is passed on before the next is
 * made.
 */
#include "Overlay.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "Ombrelux.h"
#include "Renderer.h"

namespace
{
const glm::vec4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const glm::vec4 kGreen(0.0f, 1.0f, 0.0f, 1.0f);
const glm::vec4 kRed(1.0f, 0.0f, 0.0f, 1.0f);
const glm::vec4 kShadow(0.0f, 0.0f, 0.0f, 1.0f);

// Top of each line in window pixels; the text sits one pixel right of the left edge, its shadow one further.
const int kLineTops[Overlay::kLineCount] = {1, 15, 30, 45, 60, 75};

const char* const kInitialTexts[Overlay::kLineCount] = {
    "FPS: ", "SSAO: Enabled", "SSAO Blur: Enabled", "SSAO Samples: ", "SSAO Radius: ", "Ambient Light: ",
};

const glm::vec4& SwitchColour(bool enabled)
{
    return enabled ? kGreen : kRed;
}
}

// Every line is given the address of mAtlas. A change of kLineCount needs matching entries here,
// in the colours, in kLineTops and in kInitialTexts.
Overlay::Overlay(Allocator* allocator)
    : mAtlas(),
      mLines{DynamicText(allocator, &mAtlas), DynamicText(allocator, &mAtlas), DynamicText(allocator, &mAtlas),
             DynamicText(allocator, &mAtlas), DynamicText(allocator, &mAtlas), DynamicText(allocator, &mAtlas)},
      mColours{kWhite, kGreen, kGreen, kGreen, kGreen, kGreen}, mBuffer{}
{
}

void Overlay::Init(int dpi)
{
    // A failed load has logged its cause and leaves no glyphs: the lines then lay out to nothing.
    mAtlas.Load(dpi);
    for (int i = 0; i < kLineCount; ++i)
        mLines[i].SetText(kInitialTexts[i]);
}

void Overlay::Update(const Ombrelux& renderer, float framesPerSecond)
{
    SetLine(0, kWhite, Format("FPS: %.2f", static_cast<double>(framesPerSecond)));
    SetLine(1, SwitchColour(renderer.mSsaoEnabled), renderer.mSsaoEnabled ? "SSAO: Enabled" : "SSAO: Disabled");
    SetLine(2, SwitchColour(renderer.mBlurEnabled),
            renderer.mBlurEnabled ? "SSAO Blur: Enabled" : "SSAO Blur: Disabled");
    SetLine(3, SampleColour(renderer.mKernelSize),
            Format("SSAO Samples: %d", static_cast<int>(renderer.mKernelSize)));
    SetLine(4, kGreen, Format("SSAO Radius: %.2f", static_cast<double>(renderer.mRadius)));
    SetLine(5, kGreen, Format("Ambient Factor: %.2f", static_cast<double>(renderer.mAmbientFactor)));
}

void Overlay::Draw(Renderer& renderer) const
{
    for (int i = 0; i < kLineCount; ++i)
    {
        renderer.DrawText(mLines[i], 2, kLineTops[i] + 1, kShadow);
        renderer.DrawText(mLines[i], 1, kLineTops[i], mColours[i]);
    }
}

// The index is not checked and must lie in 0 to kLineCount - 1.
const DynamicText& Overlay::GetLine(int index) const
{
    return mLines[index];
}

const glm::vec4& Overlay::GetColour(int index) const
{
    return mColours[index];
}

glm::vec4 Overlay::SampleColour(uint32_t kernelSize)
{
    // Each doubling of the size moves t by 0.2, from 0 at 4 to 1 at 128. For 16 samples t is 0.4,
    // giving red 0.8 and green 1.2.
    const float t = (std::log2(static_cast<float>(kernelSize)) - 2.0f) / 5.0f;
    return glm::vec4(2.0f * t, 2.0f * (1.0f - t), 0.0f, 1.0f);
}

void Overlay::SetLine(int index, const glm::vec4& colour, const char* text)
{
    mLines[index].SetText(text);
    mColours[index] = colour;
}

const char* Overlay::Format(const char* format, ...)
{
    // Longer output is cut at the buffer's end; vsnprintf keeps it NUL-terminated.
    va_list args;
    va_start(args, format);
    vsnprintf(mBuffer, sizeof(mBuffer), format, args);
    va_end(args);
    return mBuffer;
}
