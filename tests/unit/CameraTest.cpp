/*
 * Checks how Camera turns pitch and yaw, in degrees, into its front, right and up vectors. A table
 * of known vectors fixes the axis convention, a sweep over many angles checks the geometry that
 * must hold for each pair, and the remaining tests cover the starting state and the fields an
 * update must leave alone. Tests that set angles write the fields first and then call
 * UpdateVectors, which is what brings the vectors into line.
 */
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <cmath>
#include <ostream>

#include "Camera.h"

namespace
{
// The expected vectors are given to five or six digits, so 1e-5 is the finest tolerance they support.
constexpr float kTolerance = 1e-5f;

void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, const char* what)
{
    // Puts the vector's name into each failure message, as the three checks below look the same
    // for every vector.
    SCOPED_TRACE(what);
    EXPECT_NEAR(actual.x, expected.x, kTolerance);
    EXPECT_NEAR(actual.y, expected.y, kTolerance);
    EXPECT_NEAR(actual.z, expected.z, kTolerance);
}

struct BasisCase
{
    // Also becomes the last part of the test name, so it must be unique and hold only letters,
    // digits and underscores; hence YawMinus90.
    const char* name;
    float pitch;
    float yaw;
    glm::vec3 front;
    glm::vec3 right;
    glm::vec3 up;
};

// Lists the case by its name, not as a byte dump.
void PrintTo(const BasisCase& c, std::ostream* os)
{
    *os << c.name;
}

class CameraBasis : public ::testing::TestWithParam<BasisCase>
{
};

TEST_P(CameraBasis, FollowsPitchAndYaw)
{
    const BasisCase& c = GetParam();
    Camera camera;
    camera.mPitch = c.pitch;
    camera.mYaw = c.yaw;
    camera.UpdateVectors();
    ExpectNear(camera.mFront, c.front, "front");
    ExpectNear(camera.mRight, c.right, "right");
    ExpectNear(camera.mUp, c.up, "up");
}

// The rows fit front = (cos yaw * cos pitch, sin pitch, sin yaw * cos pitch). For pitch 30 and yaw
// -45, x is 0.70711 * 0.86603 = 0.61237, y is 0.5 and z is -0.61237. Right is front x world up,
// normalised, which gives (0.70711, 0, 0.70711). The -4.37e-8 entries are the cosine of 90 degrees
// in single precision.
INSTANTIATE_TEST_SUITE_P(
    Table, CameraBasis,
    ::testing::Values(
        BasisCase{"Level", 0.0f, 0.0f, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        BasisCase{"YawMinus90", 0.0f, -90.0f, {-4.37e-8f, 0, -1}, {1, 0, -4.37e-8f}, {0, 1, 0}},
        BasisCase{"Yaw90", 0.0f, 90.0f, {-4.37e-8f, 0, 1}, {-1, 0, -4.37e-8f}, {0, 1, 0}},
        BasisCase{"Pitch45", 45.0f, 0.0f, {0.70711f, 0.70711f, 0}, {0, 0, 1}, {-0.70711f, 0.70711f, 0}},
        BasisCase{"Pitch89_9", 89.9f, 0.0f, {0.0017453f, 0.9999986f, 0}, {0, 0, 1}, {-0.9999985f, 0.0017453f, 0}},
        BasisCase{"Pitch30YawMinus45", 30.0f, -45.0f, {0.61237f, 0.5f, -0.61237f}, {0.70711f, 0, 0.70711f},
                  {-0.35355f, 0.86603f, 0.35355f}}),
    [](const ::testing::TestParamInfo<BasisCase>& info) { return info.param.name; });

TEST(Camera, ConstructionLooksDownMinusZ)
{
    // UpdateVectors is not called here, so the constructor itself must have derived the vectors.
    const Camera camera;
    EXPECT_EQ(camera.mWorldUp, glm::vec3(0, 1, 0));
    EXPECT_EQ(camera.mPosition, glm::vec3(0, 0, 0));
    EXPECT_EQ(camera.mPitch, 0.0f);
    // Yaw 0 looks along +X, so -90 is what turns the view to -Z.
    EXPECT_EQ(camera.mYaw, -90.0f);
    // Derived in single precision, so the x of front is cos(-90 degrees) as a float, not 0.
    EXPECT_FLOAT_EQ(camera.mFront.x, std::cos(-90.0f * 0.017453292f));
    EXPECT_NE(camera.mFront.x, 0.0f);
    ExpectNear(camera.mFront, {-4.37e-8f, 0, -1}, "front");
    ExpectNear(camera.mRight, {1, 0, -4.37e-8f}, "right");
    // Compared exactly: at pitch 0 the tiny x of front enters the length of up only as a square,
    // which single precision rounds away.
    EXPECT_EQ(camera.mUp, glm::vec3(0, 1, 0));
}

TEST(Camera, BasisIsOrthonormalAndRightHanded)
{
    // Stops short of 90 degrees, where front would be parallel to world up and their cross product
    // would have no direction.
    const float pitches[] = {-89.9f, -60.0f, -1.0f, 0.0f, 12.5f, 89.9f};
    const float yaws[] = {-720.0f, -135.0f, 0.0f, 33.3f, 270.0f, 1000.0f};
    for (float pitch : pitches)
        for (float yaw : yaws)
        {
            SCOPED_TRACE(::testing::Message() << "pitch " << pitch << " yaw " << yaw);
            Camera camera;
            camera.mPitch = pitch;
            camera.mYaw = yaw;
            camera.UpdateVectors();
            EXPECT_NEAR(glm::length(camera.mFront), 1.0f, kTolerance);
            EXPECT_NEAR(glm::length(camera.mRight), 1.0f, kTolerance);
            EXPECT_NEAR(glm::length(camera.mUp), 1.0f, kTolerance);
            EXPECT_NEAR(glm::dot(camera.mFront, camera.mRight), 0.0f, kTolerance);
            EXPECT_NEAR(glm::dot(camera.mFront, camera.mUp), 0.0f, kTolerance);
            EXPECT_NEAR(glm::dot(camera.mRight, camera.mUp), 0.0f, kTolerance);
            EXPECT_NEAR(camera.mRight.y, 0.0f, kTolerance); // right stays level
            // The operand order matters, since swapping it negates the result. This is the check
            // that tells a right-handed basis from a mirrored one, which passes the length and dot
            // checks too.
            ExpectNear(glm::cross(camera.mRight, camera.mFront), camera.mUp, "up = right x front");
        }
}

TEST(Camera, YawIsNeverWrapped)
{
    Camera turned;
    turned.mPitch = 20.0f;
    // 390 degrees must stay as stored yet point the same way as 30. The vectors are compared with
    // a tolerance because the two angles round differently.
    turned.mYaw = 30.0f + 360.0f;
    turned.UpdateVectors();
    Camera plain;
    plain.mPitch = 20.0f;
    plain.mYaw = 30.0f;
    plain.UpdateVectors();
    EXPECT_EQ(turned.mYaw, 390.0f);
    ExpectNear(turned.mFront, plain.mFront, "front");
    ExpectNear(turned.mRight, plain.mRight, "right");
    ExpectNear(turned.mUp, plain.mUp, "up");
}

TEST(Camera, UpdateChangesOnlyTheDerivedVectors)
{
    Camera camera;
    // Values unlike the constructor's, so that an update resetting one of them would be noticed.
    camera.mPosition = glm::vec3(3, -2, 7);
    camera.mPitch = -33.0f;
    camera.mYaw = 123.0f;
    camera.UpdateVectors();
    const glm::vec3 front = camera.mFront, right = camera.mRight, up = camera.mUp;
    // A second update from the same angles must give identical vectors, so the comparisons below
    // are exact; a basis that accumulated its turns would drift.
    camera.UpdateVectors();
    EXPECT_EQ(camera.mPosition, glm::vec3(3, -2, 7));
    EXPECT_EQ(camera.mPitch, -33.0f);
    EXPECT_EQ(camera.mYaw, 123.0f);
    EXPECT_EQ(camera.mWorldUp, glm::vec3(0, 1, 0));
    EXPECT_EQ(camera.mFront, front);
    EXPECT_EQ(camera.mRight, right);
    EXPECT_EQ(camera.mUp, up);
}
}
