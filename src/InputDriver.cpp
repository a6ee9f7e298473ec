/*
 * Starts SDL's game controller subsystem, opens the controllers it finds and holds them until
 * destruction. Slots are null until Init fills them, so GetController and the destructor also work
 * when Init failed or was not called.
 */
#include "InputDriver.h"

#include "Logger.h"

namespace
{
constexpr const char* kTag = "InputDriver";
}

InputDriver::InputDriver() : mControllers{}
{
}

// Closing needs SDL still running, so the driver has to go before SDL shuts down.
InputDriver::~InputDriver()
{
    for (SDL_GameController* controller : mControllers)
    {
        if (controller != nullptr)
            SDL_GameControllerClose(controller);
    }
}

int InputDriver::Init()
{
    Logger* logger = Logger::Instance();
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    {
        logger->Log(LogLevel::Error, kTag, "Couldn't initialize input subsystem: %s", SDL_GetError());
        return -1;
    }
    // The bound applies to joystick indices: a controller at index 4 or above is never opened.
    size_t opened = 0;
    for (int index = 0; index < SDL_NumJoysticks() && index < static_cast<int>(kMaxControllers); ++index)
    {
        if (!SDL_IsGameController(index))
            continue;
        // A failed open leaves null here and does not advance opened, so the next controller takes
        // the same slot: if index 0 fails and index 1 opens, index 1 lands in slot 0.
        mControllers[opened] = SDL_GameControllerOpen(index);
        if (mControllers[opened] != nullptr)
            ++opened;
        else
            logger->Log(LogLevel::Warning, kTag, "Couldn't open game controller %d: %s", index, SDL_GetError());
    }
    logger->Log(LogLevel::Info, kTag, "Found %zu game controller(s)", opened);
    return 0;
}

SDL_GameController* InputDriver::GetController(size_t slot) const
{
    return slot < kMaxControllers ? mControllers[slot] : nullptr;
}
