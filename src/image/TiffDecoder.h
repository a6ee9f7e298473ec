#pragma once
// TIFF through libtiff, read from memory once TiffDirectory has checked the first directory, and only where its
// strips or tiles can fill the picture. Grey, RGB and palette samples are read as stored; YCbCr, CMYK and the
// other layouts that need converting go through libtiff's RGBA reader.

#include <string>

#include "ImageBytes.h"

// Classic TIFF and BigTIFF, in either byte order.
bool IsTiff(const ImageBytes& in);
// 0 with the image in the channels it has, colour straight, top row first; -1 with the reason.
int DecodeTiff(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason);
