#include <gtest/gtest.h>

#include "Overlay.h"

namespace
{
TEST(Overlay, SampleColourRunsFromGreenToRed)
{
    struct Case
    {
        uint32_t kernelSize;
        glm::vec4 colour;
    };
    const Case cases[] = {
        {4, {0.0f, 2.0f, 0.0f, 1.0f}},   {8, {0.4f, 1.6f, 0.0f, 1.0f}},  {16, {0.8f, 1.2f, 0.0f, 1.0f}},
        {32, {1.2f, 0.8f, 0.0f, 1.0f}},  {64, {1.6f, 0.4f, 0.0f, 1.0f}}, {128, {2.0f, 0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        const glm::vec4 colour = Overlay::SampleColour(c.kernelSize);
        // t = (log2 n - 2) / 5 in single precision: a few units in the last place off the decimal values.
        EXPECT_NEAR(colour.r, c.colour.r, 1e-6f) << c.kernelSize;
        EXPECT_NEAR(colour.g, c.colour.g, 1e-6f) << c.kernelSize;
        EXPECT_EQ(colour.b, 0.0f) << c.kernelSize;
        EXPECT_EQ(colour.a, 1.0f) << c.kernelSize;
    }
}
}
