#pragma once
#include <string>

class Allocator;
class EventBus;
class InputDriver;
class Logger;
class Renderer;
class Window;

// Flag bits of Engine::Init; bit 0x01 has no step.
namespace Subsystem
{
enum : int
{
    Memory = 0x02,
    EventBus = 0x04,
    Window = 0x08,
    Rendering = 0x10,
    Input = 0x20,
};
}

// The application base: brings the subsystems up by flags and takes them down again. The application supplies
// Run and may put its own renderer in mRenderer; Shutdown deletes whatever is there.
class Engine
{
public:
    explicit Engine(const std::string& title);
    virtual ~Engine();

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // 0 when every requested step came up, -1 at the first that failed; what exists stays for Shutdown.
    virtual int Init(int flags);
    virtual void Run() = 0;
    // Called once after Init, whether it succeeded or not.
    virtual void Shutdown();

protected:
    std::string mTitle;
    bool mRunning;
    Logger* mLogger;
    Allocator* mAllocator;
    EventBus* mEventBus;
    Window* mWindow;
    Renderer* mRenderer;
    InputDriver* mInputDriver;

    // The rendering step: logs it, stores the renderer that create makes over the window, initialises it and
    // then sets the swap interval. An application that brings up a renderer of its own takes the same step.
    using RendererFactory = Renderer* (*)(Window* window);
    int InitRendering(RendererFactory create, int swapInterval);

private:
    int InitMemory();
    int InitEventBus();
    int InitWindow();
    int InitInput();
};
