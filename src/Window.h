#pragma once
#include <cstdint>
#include <string>

struct SDL_Window;

enum class WindowMode : int
{
    Windowed = 0,
    Fullscreen = 1,
    FullscreenDesktop = 2,
};

// One SDL window prepared for an OpenGL 4.1 core context; the renderer creates the context on mSdlWindow.
// The size stays the one asked for; framebuffer pixels come from SDL's drawable size.
class Window
{
public:
    Window(const std::string& title, uint32_t width, uint32_t height, WindowMode mode);
    virtual ~Window();

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    int Init();
    // Horizontal DPI of the window's display, 96 when SDL cannot tell.
    int GetDisplayDpi();

    // Read by the renderer and the application; written only here.
    std::string mTitle;
    uint32_t mWidth;
    uint32_t mHeight;
    WindowMode mMode;
    SDL_Window* mSdlWindow;
};
