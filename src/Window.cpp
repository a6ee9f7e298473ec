/*
 * Opens a window that OpenGL can draw to and answers for its display's DPI. Init starts SDL video,
 * sets the context attributes and then creates the window, in that order; the destructor undoes it
 * from the window back. A failed Init logs, returns -1 and leaves mSdlWindow null.
 */
#include "Window.h"

#include <SDL.h>

#include "Logger.h"

namespace
{
constexpr const char* kTag = "Window";
constexpr int kDefaultDpi = 96;

uint32_t ModeFlag(WindowMode mode)
{
    switch (mode)
    {
    case WindowMode::Fullscreen:
        return SDL_WINDOW_FULLSCREEN;
    case WindowMode::FullscreenDesktop:
        return SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Windowed adds no flag, and neither does a value outside the enum.
    default:
        return 0;
    }
}

// Must be in place before the window exists; the renderer creates its context on it later.
void SetGLAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
}
}

Window::Window(const std::string& title, uint32_t width, uint32_t height, WindowMode mode)
    : mTitle(title), mWidth(width), mHeight(height), mMode(mode), mSdlWindow(nullptr)
{
}

Window::~Window()
{
    if (mSdlWindow != nullptr)
        SDL_DestroyWindow(mSdlWindow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int Window::Init()
{
    Logger* logger = Logger::Instance();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        logger->Log(LogLevel::Error, kTag, "Couldn't initialize window subsystem: %s", SDL_GetError());
        return -1;
    }
    logger->Log(LogLevel::Info, kTag, "Opening window of size: %u x %u", mWidth, mHeight);
    // High DPI lets the drawable hold more pixels than mWidth by mHeight, which count in screen
    // units: 1440 x 900 may be 2880 x 1800 pixels.
    const uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | ModeFlag(mMode);
    SetGLAttributes();
    mSdlWindow = SDL_CreateWindow(mTitle.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                  static_cast<int>(mWidth), static_cast<int>(mHeight), flags);
    if (mSdlWindow == nullptr)
    {
        logger->Log(LogLevel::Error, kTag, "Unable to create window: %s", SDL_GetError());
        return -1;
    }
    return 0;
}

int Window::GetDisplayDpi()
{
    float horizontalDpi = 0.0f;
    // SDL reports a failed display lookup as a negative index, which the DPI query rejects, so
    // both failures end in the default.
    if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(mSdlWindow), nullptr, &horizontalDpi, nullptr) != 0)
    {
        Logger::Instance()->Log(LogLevel::Warning, kTag, "Couldn't get display DPI; returning a default value");
        return kDefaultDpi;
    }
    // The fraction is dropped: 96.6 gives 96.
    return static_cast<int>(horizontalDpi);
}
