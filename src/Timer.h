#pragma once
#include <cstdint>

// Elapsed time over the performance counter, in single precision milliseconds.
class Timer
{
public:
    Timer();
    virtual ~Timer() = default;

    // Milliseconds since the previous call (the first call: since construction); moves the mark.
    float GetDeltaMs();
    // Seconds since the mark; leaves the mark alone.
    float GetElapsedSeconds();

private:
    float MsSinceStart() const;

    int64_t mFrequency;
    int64_t mStart;
    float mMark;
};
