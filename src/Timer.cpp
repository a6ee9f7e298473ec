/*
 * Readings count from construction, and both public methods subtract one shared mark.
 */
#include "Timer.h"

#include "Platform.h"

Timer::Timer()
    : mFrequency(Platform::QueryPerformanceFrequency()), mStart(Platform::QueryPerformanceCounter()), mMark(0.0f)
{
}

float Timer::MsSinceStart() const
{
    const int64_t now = Platform::QueryPerformanceCounter();
    // For example, 5000 ticks at 1000000 ticks per second give 5 ms.
    return static_cast<float>(now - mStart) * 1000.0f / static_cast<float>(mFrequency);
}

float Timer::GetDeltaMs()
{
    const float t = MsSinceStart();
    const float delta = t - mMark;
    mMark = t;
    return delta;
}

float Timer::GetElapsedSeconds()
{
    return (MsSinceStart() - mMark) / 1000.0f;
}
