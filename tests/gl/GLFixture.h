#pragma once
// The shared GL test rig: one hidden SDL window with an OpenGL 4.1 core context on llvmpipe, created on first use
// (SDL's offscreen driver through EGL unless SDL_VIDEODRIVER says otherwise) and kept for the whole test run.

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "TestSupport.h"

struct Rgba
{
    uint8_t r, g, b, a;
};

class GLTest : public ::testing::Test
{
public:
    static constexpr int kWidth = 256;
    static constexpr int kHeight = 256;

    // Brings SDL's video up for a test that makes its own window (the offscreen driver unless one is set).
    static bool InitVideo();
    // The rig's window and context; both live until the process ends.
    static SDL_Window* RigWindow();
    static SDL_GLContext RigContext();

    // Reads the bound read framebuffer, rows bottom-up as GL gives them.
    static std::vector<Rgba> ReadPixels(int x, int y, int width, int height);
    static Rgba ReadPixel(int x, int y);
    // Reads a single-channel float or byte texture of the bound context (level 0) as floats in 0..1.
    static std::vector<float> ReadTextureRed(unsigned texture, int width, int height);

protected:
    // Makes the rig's context current on its window, binds the default framebuffer, sets the viewport to the rig's
    // size and clears any stale GL error.
    void SetUp() override;
    void TearDown() override;
};
