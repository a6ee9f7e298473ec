#pragma once
// PNG through libpng: the samples as stored, in their own channel count.

#include <string>

#include "ImageBytes.h"

bool IsPng(const ImageBytes& in);
// 0 with the image; -1 with libpng's reason.
int DecodePng(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason);
