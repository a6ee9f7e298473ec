#pragma once
// A read-back pixel's colour channels, comparable as one value in test expectations.

#include <vector>

#include "GLFixture.h"

inline std::vector<int> RgbOf(const Rgba& pixel)
{
    return {pixel.r, pixel.g, pixel.b};
}
