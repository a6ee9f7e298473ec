#pragma once
#include <cstddef>
#include <string>

#include "DecodedImage.h"

// Decodes an image of any format the table in ImageDecoder.cpp names, recognised from the content (TGA, which has
// no signature, last). The image keeps its own channel count. A side of more than maxSide pixels, or of none, is
// refused from the header, before the pixels are allocated. 0 on success; -1 with the reason.
int DecodeImage(const unsigned char* data, size_t size, int maxSide, DecodedImage& image, std::string& reason);
