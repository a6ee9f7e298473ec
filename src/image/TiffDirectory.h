#pragma once
// The first directory of a classic TIFF file, read here before libtiff sees the file: its sides, and that every
// strip or tile lies within the data.

#include <cstdint>
#include <string>

#include "ImageBytes.h"

// 0 with the bytes the first directory's strips or tiles cover (each counted once at most, so never more than the
// file); -1 with the reason when the directory or a value of it lies outside the data, the sides are refused, or a
// strip or tile is missing.
int CheckTiffDirectory(const ImageBytes& in, int maxSide, uint64_t& segmentBytes, std::string& reason);
