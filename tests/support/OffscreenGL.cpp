#include "OffscreenGL.h"

#include <glad/gl.h>

#include <cstdlib>

bool InitOffscreenVideo()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

OffscreenGL CreateOffscreenGL(int width, int height)
{
    OffscreenGL made = {nullptr, nullptr};
    if (!InitOffscreenVideo())
        return made;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    made.window = SDL_CreateWindow("GL test rig", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (made.window == nullptr)
        return made;
    made.context = SDL_GL_CreateContext(made.window);
    if (made.context != nullptr)
        gladLoadGL(reinterpret_cast<GLADloadfunc>(SDL_GL_GetProcAddress));
    return made;
}
