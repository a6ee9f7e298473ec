#pragma once
// PowerVR textures: the legacy 52-byte header ("PVR!" at offset 44) and the version-3 one ("PVR\x03"). Level 0 of one
// 2D surface, in PVRTC at 2 or 4 bits a pixel, ETC1 (version 3), or uncompressed 8-bit and packed 16-bit pixels.
// Colour that version 3's flags say is multiplied by alpha is divided out.

#include <string>

#include "ImageBytes.h"

bool IsPvr(const ImageBytes& in);
// 0 with the image in the channels its pixel type has; -1 with the reason.
int DecodePvr(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason);
