#pragma once
// QOI through SDL2_image, in the channel count its header gives.

#include <string>

#include "ImageBytes.h"

bool IsQoi(const ImageBytes& in);
// 0 with the image; -1 with the reason.
int DecodeQoi(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason);
