#pragma once
// Netpbm's formats: PBM, PGM and PPM, raw and plain (P1 to P6), and PAM (P7), samples of up to 16 bits rounded to
// 8. Read here rather than through SDL2_image, which refuses samples above 8 bits and PAM, and allocates the
// picture before it knows the data can fill it.

#include <string>

#include "ImageBytes.h"

bool IsPnm(const ImageBytes& in);
// 0 with the image: PBM and PGM grey, PPM RGB, PAM as its tuple type; -1 with the reason.
int DecodePnm(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason);
