/*
 * Brings the subsystems up in dependency order as the flag bits ask and takes them down again.
 * Init rejects flag sets that lack a prerequisite before it creates a subsystem, then runs the
 * steps until one fails. The objects are held in raw pointers that start as null, so Shutdown can
 * follow a partial start: deleting a null pointer does nothing. The destructor frees none of them,
 * which makes the call to Shutdown necessary.
 */
#include "Engine.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "EventBus.h"
#include "InputDriver.h"
#include "Logger.h"
#include "Renderer.h"
#include "Window.h"
#include "ZoneAllocator.h"

// Holds in every build type: a live block at shutdown is a leak the process must not survive quietly.
#define ENGINE_CHECK(condition) ((condition) ? (void)0 : FailCheck(#condition, __FILE__, __LINE__, __func__))

namespace
{
const char* const kTag = "Game";
const char* const kRule = "--------------------------------------------------------------------------------";
constexpr size_t kHeapSize = 536870912;
constexpr uint32_t kWindowWidth = 1440;
constexpr uint32_t kWindowHeight = 900;

// Reports like the runtime's assertion and ends the process.
[[noreturn]] void FailCheck(const char* condition, const char* file, int line, const char* function)
{
    // abort need not flush stdio buffers, so pending output is written first and appears before
    // the failure message.
    fflush(stdout);
    fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, function, condition);
    abort();
}

Renderer* CreateRenderer(Window* window)
{
    return new Renderer(window);
}
}

Engine::Engine(const std::string& title)
    : mTitle(title), mRunning(false), mLogger(nullptr), mAllocator(nullptr), mEventBus(nullptr), mWindow(nullptr),
      mRenderer(nullptr), mInputDriver(nullptr)
{
}

Engine::~Engine() = default;

int Engine::Init(int flags)
{
    mLogger = Logger::Instance();
    mLogger->Log(LogLevel::Info, kTag, "%s", kRule);
    mLogger->Log(LogLevel::Info, kTag, "Engine starting up...");
    mLogger->Log(LogLevel::Info, kTag, "%s", kRule);
    // The bus is initialised with mAllocator, which is null without the memory step.
    if ((flags & Subsystem::EventBus) != 0 && (flags & Subsystem::Memory) == 0)
    {
        mLogger->Log(LogLevel::Error, kTag, "The event bus subsystem needs the memory allocation subsystem");
        return -1;
    }
    if ((flags & Subsystem::Rendering) != 0 && (flags & Subsystem::Window) == 0)
    {
        mLogger->Log(LogLevel::Error, kTag, "The rendering subsystem needs the window subsystem");
        return -1;
    }
    // Each step stores its object before initialising it, so Shutdown finds it even when that fails.
    if ((flags & Subsystem::Memory) != 0 && InitMemory() != 0)
        return -1;
    if ((flags & Subsystem::EventBus) != 0 && InitEventBus() != 0)
        return -1;
    if ((flags & Subsystem::Window) != 0 && InitWindow() != 0)
        return -1;
    // Interval 1 makes buffer swaps wait for the vertical retrace.
    if ((flags & Subsystem::Rendering) != 0 && InitRendering(CreateRenderer, 1) != 0)
        return -1;
    if ((flags & Subsystem::Input) != 0 && InitInput() != 0)
        return -1;
    return 0;
}

int Engine::InitMemory()
{
    mLogger->Log(LogLevel::Info, kTag, "Initialising memory allocation subsystem");
    mAllocator = new ZoneAllocator(kHeapSize);
    return mAllocator->Init();
}

int Engine::InitEventBus()
{
    mLogger->Log(LogLevel::Info, kTag, "Initialising event bus subsystem");
    mEventBus = new EventBus();
    return mEventBus->Init(mAllocator);
}

int Engine::InitWindow()
{
    mLogger->Log(LogLevel::Info, kTag, "Initialising window subsystem");
    mWindow = new Window(mTitle, kWindowWidth, kWindowHeight, WindowMode::Windowed);
    return mWindow->Init();
}

int Engine::InitRendering(RendererFactory create, int swapInterval)
{
    mLogger->Log(LogLevel::Info, kTag, "Initialising rendering subsystem");
    mRenderer = create(mWindow);
    if (mRenderer->Init() != 0)
        return -1;
    // SDL applies the interval to the current GL context, so this has to follow the renderer's
    // Init; a refusal is ignored and does not fail the step.
    SDL_GL_SetSwapInterval(swapInterval);
    return 0;
}

int Engine::InitInput()
{
    mLogger->Log(LogLevel::Info, kTag, "Initialising input subsystem");
    mInputDriver = new InputDriver();
    return mInputDriver->Init();
}

void Engine::Shutdown()
{
    // The renderer's context goes while its window exists; the bus returns its queue to a living allocator.
    delete mInputDriver;
    delete mRenderer;
    delete mWindow;
    delete mEventBus;
    if (mAllocator != nullptr)
    {
        // Counted after the renderer and the bus are gone, since blocks they still held would be
        // included; an application has to free its own blocks before this point.
        ENGINE_CHECK(mAllocator->GetAllocCount() == 0);
        delete mAllocator;
    }
    // Comes last, once the window and renderer that use SDL are gone.
    SDL_Quit();
}
