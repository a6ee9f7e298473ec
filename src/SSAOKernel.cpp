#include "SSAOKernel.h"

#include <algorithm>
#include <cmath>

// Both arrays go to OpenGL as they lie, three floats per vector with no gap.
static_assert(sizeof(glm::vec3) == 3 * sizeof(float), "vec3 must be three packed floats");

namespace
{
constexpr int kNoiseVectors = 16; // a 4 x 4 texture
constexpr double kQuarterPi = 0.7853981633974483;

// Created on first use (thread-safe) and never reseeded.
std::mt19937& Engine()
{
    static std::mt19937 engine(std::random_device{}());
    return engine;
}
}

float DrawFromOutputs(uint32_t x1, uint32_t x2, float min, float max)
{
    // The sum rounds to double, so the largest outputs give exactly 1 and the result can equal max.
    const double w = (static_cast<double>(x1) + static_cast<double>(x2) * 4294967296.0) / 18446744073709551616.0;
    const double low = min;
    return static_cast<float>(w * (static_cast<double>(max) - low) + low);
}

float RandomFloat(float min, float max)
{
    std::mt19937& engine = Engine();
    // Two statements, so that x1 is certainly the first output.
    const uint32_t x1 = engine();
    const uint32_t x2 = engine();
    return DrawFromOutputs(x1, x2, min, max);
}

std::mt19937 RandomEngineState()
{
    return Engine();
}

void ConcentricSampleDisk(float u, float v, float* x, float* y)
{
    const float sx = (u + u) - 1.0f;
    const float sy = (v + v) - 1.0f;
    if (sx == 0.0f && sy == 0.0f)
    {
        *x = 0.0f;
        *y = 0.0f;
        return;
    }

    // r is the distance from the square's centre, t the angle in quarters of pi; the ties follow the tests' order.
    float r;
    float t;
    if (sx >= -sy)
    {
        if (sx > sy)
        {
            r = sx;
            t = sy / sx;
            if (sy <= 0.0f)
                t += 8.0f;
        }
        else
        {
            r = sy;
            t = 2.0f - sx / sy;
        }
    }
    else if (sy >= sx)
    {
        r = -sx;
        t = 4.0f - sy / (-sx);
    }
    else
    {
        r = -sy;
        t = 6.0f + sx / (-sy);
    }

    const float phi = static_cast<float>(static_cast<double>(t) * kQuarterPi);
    *x = std::cos(phi) * r;
    *y = std::sin(phi) * r;
}

glm::vec3 KernelSample(float u, float v)
{
    float x;
    float y;
    ConcentricSampleDisk(u, v, &x, &y);
    // Lifting the disk point onto the hemisphere makes the directions cosine-weighted about +z.
    const float z = std::sqrt(std::max((1.0f - x * x) - y * y, 0.0f));
    return {x, y, z};
}

void GenerateKernel(uint32_t n, std::vector<glm::vec3>& kernel)
{
    kernel.clear();
    for (uint32_t i = 0; i < n; ++i)
    {
        // Two statements, so that u is certainly the first draw.
        const float u = RandomFloat(0.0f, 1.0f);
        const float v = RandomFloat(0.0f, 1.0f);
        kernel.push_back(KernelSample(u, v));
    }
}

void GenerateNoise(std::vector<glm::vec3>& noise)
{
    for (int i = 0; i < kNoiseVectors; ++i)
    {
        const float a = RandomFloat(-1.0f, 1.0f);
        const float b = RandomFloat(-1.0f, 1.0f);
        noise.emplace_back(b, a, 0.0f);
    }
}
