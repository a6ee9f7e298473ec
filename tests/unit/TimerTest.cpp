#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Timer.h"

namespace
{
void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Sleeps never end early on the monotonic clock, so lower bounds are exact; upper bounds only allow for a busy
// machine and are loose on purpose.
constexpr float kSlackMs = 500.0f;
}

TEST(Timer, FirstDeltaCountsFromConstructionAndTheNextFromThere)
{
    Timer timer;
    SleepMs(30);
    const float first = timer.GetDeltaMs();
    const float second = timer.GetDeltaMs();
    EXPECT_GE(first, 30.0f);
    EXPECT_LT(first, 30.0f + kSlackMs);
    EXPECT_GE(second, 0.0f);
    EXPECT_LT(second, 50.0f);
}

TEST(Timer, DeltasFollowEachOther)
{
    Timer timer;
    SleepMs(20);
    const float first = timer.GetDeltaMs();
    SleepMs(40);
    const float second = timer.GetDeltaMs();
    EXPECT_GE(first, 20.0f);
    EXPECT_GE(second, 40.0f);
    EXPECT_LT(second, 40.0f + kSlackMs);
}

TEST(Timer, ElapsedSecondsGrowAndLeaveTheMarkAlone)
{
    Timer timer;
    SleepMs(10);
    const float first = timer.GetElapsedSeconds();
    SleepMs(10);
    const float second = timer.GetElapsedSeconds();
    const float delta = timer.GetDeltaMs();
    EXPECT_GE(first, 0.010f);
    EXPECT_GT(second, first);
    EXPECT_GE(second, 0.020f);
    // Still counted from construction: the elapsed calls did not move the mark.
    EXPECT_GE(delta, second * 1000.0f);
}

TEST(Timer, ElapsedSecondsCountFromTheLastDelta)
{
    Timer timer;
    SleepMs(200);
    timer.GetDeltaMs();
    SleepMs(20);
    const float elapsed = timer.GetElapsedSeconds();
    EXPECT_GE(elapsed, 0.020f);
    // Counted from construction it would be at least 0.22 s.
    EXPECT_LT(elapsed, 0.200f);
}
