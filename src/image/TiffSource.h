#pragma once
// libtiff reading a file from memory through its client interface, mapped: its readers then take the strips and
// tiles in place. Each opened file keeps its own first error.

#include <tiffio.h>

#include <cstdint>
#include <string>

#include "ImageBytes.h"

struct TiffSource
{
    ImageBytes in;
    uint64_t at;       // where the next read starts
    std::string error; // libtiff's first error, or libjpeg's first warning
};

// libtiff's reading of source, which must outlive it; nullptr when libtiff cannot read the file's first directory.
TIFF* OpenTiff(TiffSource& source);

// libtiff's error, otherwise the reason given when it gave none.
std::string TiffReason(const TiffSource& source, const char* otherwise);
