#pragma once
// A hidden SDL window with an OpenGL 4.1 core context on llvmpipe, for code that needs a real context outside
// the application: the GL tests' rig and the fuzz targets.

#include <SDL.h>

struct OffscreenGL
{
    SDL_Window* window;
    SDL_GLContext context;
};

// Brings SDL's video up: the offscreen driver unless SDL_VIDEODRIVER names another.
bool InitOffscreenVideo();

// Makes the window and its current context and loads the GL functions; context is null on failure (see
// SDL_GetError()). Both live until the caller ends them.
OffscreenGL CreateOffscreenGL(int width, int height);
