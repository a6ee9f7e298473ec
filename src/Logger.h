#pragma once
#include <cstdio>

#include "Timer.h"

struct SDL_Window;

namespace LogLevel
{
enum : int
{
    Error = 0,
    Warning = 1,
    Info = 2,
    Debug = 3,
    Trace = 4,
};
}

// The process-wide logger: one line per message on standard output, filtered by level, stamped with the seconds
// since the logger was created and coloured by level.
class Logger
{
public:
    static Logger* Instance();

    virtual ~Logger() = default;

    void Log(int level, const char* tag, const char* format, ...) __attribute__((format(printf, 4, 5)));

    // A modal error box owned by the window; returns when the user closes it. Logs nothing.
    void ShowErrorBox(SDL_Window* window, const char* message, const char* caption);

private:
    Logger();
    void WritePrefix(int level, const char* tag);

    Timer mTimer;
    bool mShowTimestamps;
    int mMaxLevel;
    FILE* mOutput;
};
