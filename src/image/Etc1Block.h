#pragma once
// ETC1: 8-byte blocks of 4 x 4 RGB pixels, each block two halves of a base colour and a row of brightness offsets.

#include <cstdint>

#include "DecodedImage.h"

// Bytes of the blocks covering a picture of these sides, the sides rounded up to whole blocks.
uint64_t Etc1DataSize(long long width, long long height);

// One block to 4 x 4 RGB pixels, rows of 12 bytes, the top row first.
void DecodeEtc1Block(const unsigned char* block, unsigned char* rgb);

// The blocks in rows, left to right, the top row first, into a started 3-channel image; the right and bottom blocks may
// reach past the picture, which keeps the part inside. blocks holds Etc1DataSize bytes.
void DecodeEtc1Image(const unsigned char* blocks, DecodedImage& image);
