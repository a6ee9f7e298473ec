#pragma once
// GIF through giflib: the first frame only, on its logical screen.

#include <string>

#include "ImageBytes.h"

bool IsGif(const ImageBytes& in);
// 0 with the image: RGBA when the frame has a transparent colour or leaves part of the screen uncovered (both
// transparent black), RGB otherwise; -1 with the reason.
int DecodeGif(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason);
