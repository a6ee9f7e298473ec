#pragma once
// WebP through libwebp: a still picture, or the first frame of an animation on its canvas, by libwebp's demuxer
// and decoder.

#include <string>

#include "ImageBytes.h"

bool IsWebp(const ImageBytes& in);
// 0 with the image, RGBA where the file or its first frame has alpha or the frame leaves part of the canvas
// uncovered (transparent black there), RGB otherwise; -1 with the reason.
int DecodeWebp(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason);
