/*
 * Provides console colours, a monotonic nanosecond clock and an error box on top of POSIX and SDL.
 * The attribute word is one variable for the whole process, shared by all streams: the setter
 * stores it and the getter returns it.
 */
#include "Platform.h"

#include <SDL.h>
#include <time.h>
#include <unistd.h>

namespace
{
// What a fresh console shows: light grey on black.
uint16_t gConsoleAttributes = 0x07;

bool IsTerminal(FILE* stream)
{
    // The null test must come first, as fileno needs a valid stream.
    return stream != nullptr && isatty(fileno(stream)) == 1;
}
}

namespace Platform
{
bool GetConsoleTextAttribute(FILE* stream, uint16_t* attributes)
{
    if (!IsTerminal(stream) || attributes == nullptr)
        return false;
    *attributes = gConsoleAttributes;
    return true;
}

bool SetConsoleTextAttribute(FILE* stream, uint16_t attributes)
{
    if (!IsTerminal(stream))
        return false;
    gConsoleAttributes = attributes;
    fputs(AnsiForeground(attributes), stream);
    return true;
}

const char* AnsiForeground(uint16_t attributes)
{
    // Indexed by the Windows foreground value; ANSI orders red, green, blue the other way round.
    static const char* const kCodes[16] = {
        "\x1b[30m", "\x1b[34m", "\x1b[32m", "\x1b[36m", "\x1b[31m", "\x1b[35m", "\x1b[33m", "\x1b[37m",
        "\x1b[90m", "\x1b[94m", "\x1b[92m", "\x1b[96m", "\x1b[91m", "\x1b[95m", "\x1b[93m", "\x1b[97m",
    };
    // The mask drops the background bits and keeps the index within the table: 0x4C becomes 12.
    return kCodes[attributes & 0x0F];
}

int64_t QueryPerformanceCounter()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying, so the product is computed in 64 bits.
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t QueryPerformanceFrequency()
{
    return 1000000000;
}

void ShowErrorMessageBox(SDL_Window* owner, const char* message, const char* caption)
{
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, message, owner);
}
}
