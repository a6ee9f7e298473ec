#pragma once
// Radiance HDR (RGBE): flat and run-length scanlines, stored top row first and left to right, brought to 8-bit
// RGB with a 2.2 gamma.

#include <string>

#include "ImageBytes.h"

bool IsRadiance(const ImageBytes& in);
// 0 with the image in 3 channels; -1 with the reason.
int DecodeRadiance(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason);
