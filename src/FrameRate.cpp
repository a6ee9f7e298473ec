/*
 * Keeps the latest ten rates in a ring, so a new one replaces the oldest without summing again.
 */
#include "FrameRate.h"

FrameRate::FrameRate() : mHistory{}, mSum(0.0f), mIndex(0)
{
}

void FrameRate::AddFrame(float deltaMs)
{
    // Written as a negation to refuse NaN too, which would never leave mSum.
    if (!(deltaMs > 0.0f))
        return;
    const float rate = 1000.0f / deltaMs;
    mSum = mSum - mHistory[mIndex] + rate;
    mHistory[mIndex] = rate;
    mIndex = (mIndex + 1) % kWindow;
}

float FrameRate::GetAverage() const
{
    return mSum / static_cast<float>(kWindow);
}
