#pragma once
// PKM: a 16-byte header of big-endian fields, then ETC blocks. ETC1 only; the ETC2 and EAC formats that version 2.0
// adds are refused by name.

#include <string>

#include "ImageBytes.h"

bool IsPkm(const ImageBytes& in);
// 0 with the image in RGB; -1 with the reason.
int DecodePkm(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason);
