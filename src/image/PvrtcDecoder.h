#pragma once
// PVRTC (the first generation): 64-bit blocks in Morton order, each a modulation word and two colours; the colours are
// upscaled bilinearly across the block grid and each pixel blends its two by its modulation weight.

#include <cstdint>

#include "DecodedImage.h"

// Bytes of level 0: blocks of 4 x 4 pixels at 4 bits a pixel, of 8 x 4 at 2, never fewer than 2 x 2 blocks.
uint64_t PvrtcDataSize(long long width, long long height, int bitsPerPixel);

// The format holds only sides that are powers of two.
bool PvrtcSidesHeld(long long width, long long height);

// Level 0 into a started image of 3 or 4 channels; data holds PvrtcDataSize bytes.
void DecodePvrtc(const unsigned char* data, int bitsPerPixel, DecodedImage& image);
