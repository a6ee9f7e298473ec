#pragma once
// Uncompressed pixels packed in little-endian words of 1 to 4 bytes, each channel a field of the word, as DDS and
// PowerVR textures store them.

#include "DecodedImage.h"

// A channel's bits within the word: fields of 1 to 8 bits widen to 8 by bit replication, wider ones (up to 16)
// round to the nearest 8-bit value; a field of 0 bits is a channel the pixels lack.
struct PixelField
{
    int shift;
    int bits;
};

// Fills a started image from data holding its width x height words of `bytes` each, channel c from fields[c]; a
// channel the pixels lack reads `lacking`.
void UnpackPixels(const unsigned char* data, int bytes, const PixelField* fields, unsigned char lacking,
                  DecodedImage& image);
