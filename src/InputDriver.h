#pragma once
#include <cstddef>

#include <SDL.h>

// Opens the game controllers attached at start-up so that SDL reports their buttons and axes.
class InputDriver
{
public:
    static constexpr size_t kMaxControllers = 4;

    InputDriver();
    virtual ~InputDriver();

    InputDriver(const InputDriver&) = delete;
    InputDriver& operator=(const InputDriver&) = delete;

    // 0 after the scan, however many opened; -1 when the controller subsystem does not start.
    int Init();
    // The controller in a slot, null where empty or out of range.
    SDL_GameController* GetController(size_t slot) const;

private:
    SDL_GameController* mControllers[kMaxControllers]; // packed from the first slot in the order found
};
