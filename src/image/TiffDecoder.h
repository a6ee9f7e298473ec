#pragma once
// TIFF through SDL2_image (libtiff). The first directory is read here first: the sides, the channels the picture
// has, and that every strip or tile lies within the data.

#include <string>

#include "ImageBytes.h"

bool IsTiff(const ImageBytes& in);
// 0 with the image; -1 with the reason.
int DecodeTiff(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason);
