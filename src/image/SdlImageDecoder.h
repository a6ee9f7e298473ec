#pragma once
// BMP through SDL2_image, and the way to it for QOI (QoiDecoder). Its readers do not all check the data's end, so
// each header is checked first: the sides, and the bytes the pixels take.

#include <string>

#include "ImageBytes.h"

bool IsBmp(const ImageBytes& in);

// 0 with the image in the channels it has; -1 with the reason.
int DecodeBmp(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason);

struct SDL_RWops;
struct SDL_Surface;
// One of SDL2_image's loaders on a header that has passed its checks. The image gets the surface's channels, or
// the given count when the loader always hands out RGBA (channels 0: the surface's). 0 or -1 with SDL's reason.
int DecodeWithSdl(const ImageBytes& in, SDL_Surface* (*load)(SDL_RWops*), int channels, int maxSide,
                  DecodedImage& image, std::string& reason);
