#pragma once
// DirectDraw Surface textures: level 0 of a 2D texture in BC1 to BC5 blocks or in pixels of whole bytes a
// channel, under the legacy header or its DX10 extension. Samples as stored: sRGB formats are not converted and
// premultiplied alpha is not divided out.

#include <string>

#include "ImageBytes.h"

bool IsDds(const ImageBytes& in);
// 0 with the image: grey for BC4 and R8, RGB for BC5 and R8G8 (blue 0), RGBA for BC2, BC3 and BC1 whose header
// declares alpha; -1 with the reason.
int DecodeDds(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason);
