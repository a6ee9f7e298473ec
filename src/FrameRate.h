#pragma once

// The frame rate averaged over the last ten frames, kept as a running sum. The divisor is ten from the start, so
// the first frames show a value that climbs towards the true average.
class FrameRate
{
public:
    static constexpr int kWindow = 10;

    FrameRate();

    // Adds the frame that took deltaMs milliseconds. A delta of 0 ms or less has no rate and changes nothing.
    void AddFrame(float deltaMs);
    float GetAverage() const;

private:
    float mHistory[kWindow];
    float mSum;
    int mIndex;
};
