#pragma once
// BMP, PNM and TGA through SDL2_image. Its readers do not all check the data's end, so each header is checked
// here first: the sides, and for TGA every byte the header promises.

#include <string>

#include "ImageBytes.h"

bool IsBmp(const ImageBytes& in);
bool IsPnm(const ImageBytes& in);
// TGA has no signature: tried last.
bool IsTga(const ImageBytes& in);
// 0 with the image in the channels it has; -1 with the reason.
int DecodeBmp(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason);
int DecodePnm(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason);
int DecodeTga(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason);
