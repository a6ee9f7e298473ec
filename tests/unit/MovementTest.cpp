#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <ostream>

#include "Movement.h"

namespace
{
// Speed of the last step, units per second.
float StepSpeed(const glm::vec3& position, const glm::vec3& previous, float deltaMs)
{
    return glm::length(position - previous) / (deltaMs / 1000.0f);
}

struct HeldInputCase
{
    const char* name;
    float deltaMs;
    float settledSpeed;
};

// Lists the case by its name, not as a byte dump.
void PrintTo(const HeldInputCase& c, std::ostream* os)
{
    *os << c.name;
}

class MovementHeld : public ::testing::TestWithParam<HeldInputCase>
{
};

// With one input held the speed settles where 0.99 v + 100 dt = v, i.e. 10000 dt, unless the limit of 20 bites.
// From rest, also at frame rates where one frame's push (100 dt) is below the rest speed of 0.1414.
TEST_P(MovementHeld, SettlesAtTheDampedSpeedOrTheLimit)
{
    const HeldInputCase& c = GetParam();
    glm::vec3 position(0, 10, 0), previous = position;
    const glm::vec3 acceleration = glm::vec3(0, 0, -1) * Movement::kAcceleration;
    for (int frame = 0; frame < 1000; ++frame)
        Movement::Step(position, previous, acceleration, c.deltaMs);
    // 0.99^1000 leaves nothing of the start; 0.5 % of the speed covers the single-precision cancellation of
    // 1.99 x pos against pos, which grows with the distance travelled (some ten units here).
    EXPECT_NEAR(StepSpeed(position, previous, c.deltaMs), c.settledSpeed, c.settledSpeed * 5e-3f);
    EXPECT_LT(position.z, 0.0f);
    EXPECT_FLOAT_EQ(position.y, 10.0f);
}

INSTANTIATE_TEST_SUITE_P(Table, MovementHeld,
                         ::testing::Values(HeldInputCase{"At1000Fps", 1.0f, 10.0f},
                                           HeldInputCase{"At60FpsTheLimit", 1000.0f / 60.0f, 20.0f},
                                           HeldInputCase{"At2000Fps", 0.5f, 5.0f}),
                         [](const ::testing::TestParamInfo<HeldInputCase>& info) { return info.param.name; });

TEST(Movement, SpeedNeverPassesTheLimit)
{
    glm::vec3 position(0.0f), previous(0.0f);
    const glm::vec3 acceleration = glm::normalize(glm::vec3(1, 1, 1)) * Movement::kAcceleration;
    const float deltaMs = 1000.0f / 60.0f;
    float fastest = 0.0f;
    for (int frame = 0; frame < 200; ++frame)
    {
        Movement::Step(position, previous, acceleration, deltaMs);
        fastest = std::max(fastest, StepSpeed(position, previous, deltaMs));
    }
    // The limit scales the velocity to length 20 exactly; rounding of the positions adds a trace.
    EXPECT_LE(fastest, 20.0f * (1.0f + 1e-4f));
    EXPECT_GT(fastest, 19.99f);
    // Direction is kept when the limit scales the speed down.
    EXPECT_NEAR(position.x, position.y, 1e-3f);
    EXPECT_NEAR(position.y, position.z, 1e-3f);
}

TEST(Movement, GlideEndsExactlyAtTheRestThreshold)
{
    glm::vec3 position(0.0f), previous(0.0f);
    const float deltaMs = 1000.0f / 60.0f;
    for (int frame = 0; frame < 120; ++frame)
        Movement::Step(position, previous, glm::vec3(Movement::kAcceleration, 0, 0), deltaMs);
    float lastSpeed = StepSpeed(position, previous, deltaMs);
    int frames = 0;
    while (position != previous && frames < 10000)
    {
        lastSpeed = StepSpeed(position, previous, deltaMs);
        Movement::Step(position, previous, glm::vec3(0.0f), deltaMs);
        ++frames;
    }
    ASSERT_LT(frames, 10000) << "the glide never came to rest";
    // Each glide frame keeps 0.99 of the last displacement, so the stop comes after some hundreds of frames and
    // the last moving speed sits just above the threshold's speed, sqrt(0.02) = 0.1414.
    EXPECT_GT(frames, 100);
    EXPECT_GE(lastSpeed * lastSpeed, Movement::kRestSquaredSpeed * 0.99f);
    EXPECT_LT(lastSpeed * lastSpeed, Movement::kRestSquaredSpeed / (0.99f * 0.99f));
    const glm::vec3 rest = position;
    Movement::Step(position, previous, glm::vec3(0.0f), deltaMs);
    EXPECT_EQ(position, rest);
}

TEST(Movement, OnlyADriftComesToRestBelowTheThreshold)
{
    // One frame of 1 ms at 0.1 units per second, a squared speed of 0.01, below the rest threshold of 0.02.
    struct Case
    {
        float push; // acceleration, units per second squared
        bool moves;
    };
    const Case cases[] = {{100.0f, true}, {0.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "push " << c.push);
        // Without a push, a previous frame's displacement of 0.1 mm gives the same speed as the push from rest.
        glm::vec3 position(0, 10, 0), previous(c.push > 0.0f ? 0.0f : -1e-4f / 0.99f, 10, 0);
        const glm::vec3 before = position;
        Movement::Step(position, previous, glm::vec3(c.push, 0, 0), 1.0f);
        EXPECT_EQ(previous, before);
        EXPECT_EQ(position != before, c.moves);
    }
}

TEST(Movement, NonPositiveDeltaLeavesBothPositions)
{
    const float deltas[] = {0.0f, -0.0f, -3.0f};
    for (float deltaMs : deltas)
    {
        glm::vec3 position(1, 2, 3), previous(0.5f, 2, 3);
        Movement::Step(position, previous, glm::vec3(100, 0, 0), deltaMs);
        EXPECT_EQ(position, glm::vec3(1, 2, 3));
        EXPECT_EQ(previous, glm::vec3(0.5f, 2, 3));
    }
}

TEST(Movement, AtRestWithoutInputStaysPut)
{
    glm::vec3 position(0, 10, 0), previous(0, 10, 0);
    Movement::Step(position, previous, glm::vec3(0.0f), 16.0f);
    EXPECT_EQ(position, glm::vec3(0, 10, 0));
    EXPECT_EQ(previous, glm::vec3(0, 10, 0));
}
}
