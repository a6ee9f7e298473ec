#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "SSAOKernel.h"

namespace
{
// The next RandomFloat draw as the given copy of the generator predicts it: two outputs, the first one first.
float Predict(std::mt19937& copy, float min, float max)
{
    const uint32_t x1 = copy();
    const uint32_t x2 = copy();
    return DrawFromOutputs(x1, x2, min, max);
}

glm::vec3 PredictSample(std::mt19937& copy)
{
    const float u = Predict(copy, 0.0f, 1.0f);
    const float v = Predict(copy, 0.0f, 1.0f);
    return KernelSample(u, v);
}

// Kernel vectors are unit length "within float rounding": a few ulps of 1.
constexpr float kUnitTolerance = 1e-6f;
}

TEST(RandomFloat, EachDrawTakesTwoGeneratorOutputsTheFirstAsLowWord)
{
    std::mt19937 expected = RandomEngineState();
    for (int i = 0; i < 100; ++i)
    {
        const float min = static_cast<float>(i) - 50.0f;
        const float max = min + static_cast<float>(i % 7);
        EXPECT_EQ(RandomFloat(min, max), Predict(expected, min, max)) << i;
    }
    EXPECT_TRUE(RandomEngineState() == expected) << "the draws took other than two outputs each";
}

TEST(RandomFloat, OutputsMapOntoTheClosedRange)
{
    const uint32_t top = 0xFFFFFFFFu;
    const struct
    {
        uint32_t x1;
        uint32_t x2;
        float min;
        float max;
        float result;
    } cases[] = {
        {0, 0, 0.0f, 1.0f, 0.0f},
        {0, 0, -1.0f, 1.0f, -1.0f},
        {top, top, 0.0f, 1.0f, 1.0f}, // the largest sum rounds to 2^64: the top end comes out
        {top, top, -1.0f, 1.0f, 1.0f},
        {top, top, 2.0f, 5.0f, 5.0f},
        {0, 0x80000000u, 0.0f, 1.0f, 0.5f},
        {0, 0x80000000u, -1.0f, 1.0f, 0.0f},
        {0, 1, 0.0f, 1.0f, 2.3283064e-10f}, // x2 is the high word
        {1, 0, 0.0f, 1.0f, 5.421011e-20f},  // x1 is the low word
        {12345, 678, 0.25f, 0.25f, 0.25f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(DrawFromOutputs(c.x1, c.x2, c.min, c.max), c.result) << c.x1 << " " << c.x2;
}

TEST(RandomFloat, EmptyRangeGivesItsEnd)
{
    for (const float a : {0.0f, 1.0f, -3.5f, 1e6f, -1e-6f})
        EXPECT_EQ(RandomFloat(a, a), a);
}

TEST(RandomFloat, StaysWithinTheRange)
{
    for (int i = 0; i < 10000; ++i)
    {
        const float r = RandomFloat(-1.0f, 1.0f);
        ASSERT_GE(r, -1.0f);
        ASSERT_LE(r, 1.0f);
    }
}

TEST(ConcentricSampleDisk, MatchesTheTableOfTellingInputs)
{
    const float h = std::sqrt(0.5f);
    const struct
    {
        float u;
        float v;
        float x;
        float y;
    } cases[] = {
        {0.5f, 0.5f, 0.0f, 0.0f},  // origin
        {1.0f, 1.0f, h, h},         // top, t = 1
        {0.0f, 1.0f, -h, h},        // top, t = 3
        {0.0f, 0.0f, -h, -h},       // left, t = 5
        {1.0f, 0.0f, h, -h},        // right, t = 7
        {1.0f, 0.5f, 1.0f, 0.0f},   // right, t = 8
        {0.5f, 0.75f, 0.0f, 0.5f},  // top, t = 2
        {0.25f, 0.5f, -0.5f, 0.0f}, // left, t = 4
        {0.5f, 0.25f, 0.0f, -0.5f}, // bottom, t = 6
    };
    for (const auto& c : cases)
    {
        float x = 99.0f;
        float y = 99.0f;
        ConcentricSampleDisk(c.u, c.v, &x, &y);
        // The table gives four places.
        EXPECT_NEAR(x, c.x, 1e-4f) << c.u << ", " << c.v;
        EXPECT_NEAR(y, c.y, 1e-4f) << c.u << ", " << c.v;
    }
}

TEST(ConcentricSampleDisk, PositiveXAxisIsAFullTurn)
{
    float x;
    float y;
    ConcentricSampleDisk(1.0f, 0.5f, &x, &y);
    // t = 8: phi is 2 pi rounded to single precision, whose sine is 1.7484555e-7, not 0.
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, std::sin(static_cast<float>(8.0 * 0.7853981633974483)));
    EXPECT_NEAR(y, 1.75e-7f, 0.01e-7f);
}

TEST(ConcentricSampleDisk, RadiusIsTheSquaresRingAndNothingLeavesTheDisk)
{
    // Each square ring maps onto the circle of its half-width.
    for (int i = 0; i <= 64; ++i)
        for (int j = 0; j <= 64; ++j)
        {
            const float u = static_cast<float>(i) / 64.0f;
            const float v = static_cast<float>(j) / 64.0f;
            float x;
            float y;
            ConcentricSampleDisk(u, v, &x, &y);
            const float ring = std::max(std::fabs(2.0f * u - 1.0f), std::fabs(2.0f * v - 1.0f));
            ASSERT_NEAR(std::hypot(x, y), ring, 1e-6f) << u << ", " << v;
        }
}

TEST(GenerateKernel, SamplesAreTheDrawsLiftedOntoTheHemisphere)
{
    std::mt19937 expected = RandomEngineState();
    std::vector<glm::vec3> kernel;
    GenerateKernel(64, kernel);
    ASSERT_EQ(kernel.size(), 64u);
    for (const glm::vec3& sample : kernel)
        EXPECT_EQ(sample, PredictSample(expected));
    EXPECT_TRUE(RandomEngineState() == expected) << "a sample took other than four outputs";
}

TEST(GenerateKernel, SampleLiftsItsDiskPointOntoTheHemisphere)
{
    const float h = std::sqrt(0.5f);
    const struct
    {
        float u;
        float v;
        glm::vec3 sample;
    } cases[] = {
        {0.5f, 0.5f, {0.0f, 0.0f, 1.0f}},  // the pole
        {0.5f, 0.75f, {0.0f, 0.5f, std::sqrt(0.75f)}},
        {1.0f, 1.0f, {h, h, 0.0f}},         // the rim
        {0.0f, 0.5f, {-1.0f, 0.0f, 0.0f}},  // the rim, where rounding would leave a negative square
    };
    for (const auto& c : cases)
    {
        const glm::vec3 sample = KernelSample(c.u, c.v);
        // Four places, as for the disk points; z is the root of a rounded difference near the rim, where a float
        // ulp of x * x + y * y moves it by about 3e-4.
        EXPECT_NEAR(sample.x, c.sample.x, 1e-4f) << c.u << ", " << c.v;
        EXPECT_NEAR(sample.y, c.sample.y, 1e-4f) << c.u << ", " << c.v;
        EXPECT_NEAR(sample.z, c.sample.z, 1e-3f) << c.u << ", " << c.v;
        EXPECT_GE(sample.z, 0.0f);
    }
    EXPECT_EQ(KernelSample(0.5f, 0.5f), glm::vec3(0.0f, 0.0f, 1.0f));
}

TEST(GenerateKernel, SamplesAreUnitVectorsOfThePositiveHemisphere)
{
    std::vector<glm::vec3> kernel;
    GenerateKernel(20000, kernel);
    double sumZ = 0.0;
    for (const glm::vec3& s : kernel)
    {
        ASSERT_GE(s.z, 0.0f);
        ASSERT_NEAR(s.x * s.x + s.y * s.y + s.z * s.z, 1.0f, kUnitTolerance);
        sumZ += s.z;
    }
    // Cosine weighting puts the mean of z at 2/3 (uniform directions would give 1/2). Its spread over 20000
    // samples is about 0.0017, so 0.01 is six of those.
    EXPECT_NEAR(sumZ / static_cast<double>(kernel.size()), 2.0 / 3.0, 0.01);
}

TEST(GenerateKernel, ReplacesWhatTheKernelHeld)
{
    std::vector<glm::vec3> kernel(16, glm::vec3(7.0f));
    GenerateKernel(4, kernel);
    ASSERT_EQ(kernel.size(), 4u);
    for (const glm::vec3& s : kernel)
        EXPECT_NE(s, glm::vec3(7.0f));

    const std::mt19937 before = RandomEngineState();
    GenerateKernel(0, kernel);
    EXPECT_TRUE(kernel.empty());
    EXPECT_TRUE(RandomEngineState() == before) << "an empty kernel drew";
}

TEST(GenerateKernel, EveryKernelIsNew)
{
    std::vector<glm::vec3> first;
    std::vector<glm::vec3> second;
    GenerateKernel(8, first);
    GenerateKernel(8, second);
    EXPECT_NE(first, second);
}

TEST(GenerateNoise, AppendsSixteenVectorsWithTheSecondDrawAsX)
{
    std::vector<glm::vec3> noise(16, glm::vec3(9.0f));
    std::mt19937 expected = RandomEngineState();
    GenerateNoise(noise);
    ASSERT_EQ(noise.size(), 32u);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(noise[i], glm::vec3(9.0f)) << "the old vectors stay";
    for (size_t i = 16; i < 32; ++i)
    {
        const float a = Predict(expected, -1.0f, 1.0f);
        const float b = Predict(expected, -1.0f, 1.0f);
        EXPECT_EQ(noise[i], glm::vec3(b, a, 0.0f)) << i;
    }
    EXPECT_TRUE(RandomEngineState() == expected) << "the noise took other than 64 outputs";
}

TEST(GenerateNoise, VectorsLieInTheSquareWithZExactlyZero)
{
    std::vector<glm::vec3> noise;
    for (int round = 0; round < 100; ++round)
        GenerateNoise(noise);
    ASSERT_EQ(noise.size(), 1600u);
    for (const glm::vec3& n : noise)
    {
        EXPECT_EQ(n.z, 0.0f);
        EXPECT_GE(n.x, -1.0f);
        EXPECT_LE(n.x, 1.0f);
        EXPECT_GE(n.y, -1.0f);
        EXPECT_LE(n.y, 1.0f);
    }
}
