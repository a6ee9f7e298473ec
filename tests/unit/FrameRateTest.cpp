#include <gtest/gtest.h>

#include "FrameRate.h"

namespace
{
TEST(FrameRate, StartsAtZero)
{
    const FrameRate rate;
    EXPECT_EQ(rate.GetAverage(), 0.0f);
}

TEST(FrameRate, DividesByTenFromTheStart)
{
    struct Case
    {
        int frames;
        float average;
    };
    // Frames of 10 ms are 100 per second; the divisor is ten from the first frame on.
    const Case cases[] = {{1, 10.0f}, {5, 50.0f}, {10, 100.0f}, {25, 100.0f}};
    for (const Case& c : cases)
    {
        FrameRate rate;
        for (int i = 0; i < c.frames; ++i)
            rate.AddFrame(10.0f);
        EXPECT_FLOAT_EQ(rate.GetAverage(), c.average) << c.frames << " frames";
    }
}

TEST(FrameRate, AveragesOnlyTheLastTenFrames)
{
    FrameRate rate;
    for (int i = 0; i < 10; ++i)
        rate.AddFrame(1.0f); // 1000 per second
    for (int i = 0; i < 10; ++i)
        rate.AddFrame(20.0f); // 50 per second
    EXPECT_NEAR(rate.GetAverage(), 50.0f, 1e-3f);
}

TEST(FrameRate, NonPositiveDeltaChangesNothing)
{
    FrameRate rate;
    rate.AddFrame(10.0f);
    rate.AddFrame(0.0f);
    rate.AddFrame(-1.0f);
    EXPECT_FLOAT_EQ(rate.GetAverage(), 10.0f);
    // The slot was not used up: nine more frames complete the window exactly.
    for (int i = 0; i < 9; ++i)
        rate.AddFrame(10.0f);
    EXPECT_FLOAT_EQ(rate.GetAverage(), 100.0f);
    rate.AddFrame(5.0f); // replaces the oldest 100 by 200
    EXPECT_FLOAT_EQ(rate.GetAverage(), 110.0f);
}
}
