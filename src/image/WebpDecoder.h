#pragma once
// WebP through SDL2_image (libwebp), still pictures only.

#include <string>

#include "ImageBytes.h"

bool IsWebp(const ImageBytes& in);
// 0 with the image; -1 with the reason.
int DecodeWebp(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason);
