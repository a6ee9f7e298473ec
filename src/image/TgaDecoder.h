#pragma once
// Truevision TGA: colour-mapped (8-bit indices into 15, 16, 24 or 32-bit entries), true-colour (15, 16, 24, 32
// bits) and grey (8 bits, or 16 with alpha) images, raw or run-length, stored from any of the four corners.

#include <string>

#include "ImageBytes.h"

// A header whose colour map, image type and depth are ones the format defines; TGA has no signature, so it is
// tried last.
bool IsTga(const ImageBytes& in);
// 0 with the image in the channels it holds; -1 with the reason.
int DecodeTga(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason);
