#include "Logger.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <cstdarg>
#include <cstdint>

#include "Platform.h"

namespace
{
struct LevelStyle
{
    const char* text;
    int colour; // console foreground attribute; -1 leaves the colour alone
};

LevelStyle StyleOf(int level)
{
    static const LevelStyle kStyles[] = {
        {"[E] ", 12},
        {"[W] ", 14},
        {"[I] ", 10},
        {"[D] ", 13},
        {"[T] ", -1},
    };
    if (level < 0 || level > LogLevel::Trace)
        return {"", -1};
    return kStyles[level];
}
}

Logger* Logger::Instance()
{
    static Logger instance;
    return &instance;
}

Logger::Logger() : mShowTimestamps(true), mMaxLevel(LogLevel::Info), mOutput(stdout)
{
}

void Logger::Log(int level, const char* tag, const char* format, ...)
{
    if (level > mMaxLevel)
        return;
    WritePrefix(level, tag);
    va_list args;
    va_start(args, format);
    vfprintf(mOutput, format, args);
    va_end(args);
    fputs("\n", mOutput);
    // A pipe or a file is fully buffered: without this a crash would take the lines that tell what the program
    // was doing with it.
    fflush(mOutput);
}

void Logger::WritePrefix(int level, const char* tag)
{
    const LevelStyle style = StyleOf(level);
    if (style.colour >= 0)
    {
        // The background stays; the colour is deliberately not restored after the line.
        uint16_t attributes = 0;
        Platform::GetConsoleTextAttribute(mOutput, &attributes);
        Platform::SetConsoleTextAttribute(mOutput, static_cast<uint16_t>((attributes & 0xF0) | style.colour));
    }
    if (mShowTimestamps)
        fprintf(mOutput, "%.6f ", static_cast<double>(mTimer.GetElapsedSeconds()));
    fprintf(mOutput, "%s [%s] ", style.text, tag);
}

void Logger::ShowErrorBox(SDL_Window* window, const char* message, const char* caption)
{
    if (mMaxLevel < 0)
        return;
    // The box is owned by the window when SDL can tell us about it, unowned otherwise. SDL reads the version to
    // know which layout of the record we hold, so it must be the one we were compiled against.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_Window* owner = (window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE) ? window : nullptr;
    Platform::ShowErrorMessageBox(owner, message, caption);
}
