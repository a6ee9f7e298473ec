#pragma once
// Softimage PIC: 8-bit RGB with or without alpha, each group of channels raw, in pure runs or in mixed runs.

#include <string>

#include "ImageBytes.h"

bool IsPic(const ImageBytes& in);
// 0 with the image; -1 with the reason.
int DecodePic(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason);
