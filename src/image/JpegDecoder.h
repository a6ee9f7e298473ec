#pragma once
// JPEG through libjpeg-turbo: grey stays grey, everything else is RGB.

#include <string>

#include "ImageBytes.h"

bool IsJpeg(const ImageBytes& in);
// 0 with the image; -1 with libjpeg-turbo's reason, also for a warning.
int DecodeJpeg(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason);
