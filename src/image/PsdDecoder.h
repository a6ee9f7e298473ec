#pragma once
// Photoshop documents (PSD): the merged image, raw or PackBits, grey or RGB with or without alpha, 8 or 16 bits a
// channel, in straight colour. Layers are passed over, save for the count that tells transparency from a saved
// channel.

#include <string>

#include "ImageBytes.h"

bool IsPsd(const ImageBytes& in);
// 0 with the image; -1 with the reason.
int DecodePsd(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason);
