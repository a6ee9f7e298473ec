#pragma once
// DirectDraw Surface textures: level 0 of a 2D texture, or the first slice of a volume's, in BC1 to BC5 blocks or
// in pixels of 8 to 32 bits by masks of up to 16 bits a channel, under the legacy header or its DX10 extension.
// sRGB samples as stored; premultiplied alpha (DXT2, DXT4, the DX10 premultiplied alpha mode) divided out.

#include <string>

#include "ImageBytes.h"

bool IsDds(const ImageBytes& in);
// 0 with the image in its own channels: grey for BC4, luminance and R8; grey and alpha for luminance with alpha and
// alpha alone (white); RGB for BC5 and R8G8 (blue 0); RGBA for BC2, BC3, pixels with an alpha mask, and BC1 whose
// header declares alpha or whose blocks use the transparent entry. -1 with the reason.
int DecodeDds(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason);
