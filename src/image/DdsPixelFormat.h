#pragma once
// What a DDS header says level 0's bytes are: BC1 to BC5 blocks by four-character code or DXGI format, or pixels
// packed by masks, and the channels of the image they make.

#include <cstddef>
#include <string>

#include "BlockCompression.h"
#include "ImageBytes.h"
#include "PackedPixels.h"

// How level 0's bytes become pixels: 4 x 4 blocks, or pixels packed in words of 1 to 4 bytes.
struct DdsPixelFormat
{
    bool blocks;
    BlockFormat block;
    int pixelBytes;
    PixelField fields[4];
    unsigned char lacking; // what a channel the pixels lack reads
    int channels;
    bool premultiplied;
    size_t dataStart;
};

// From a header whole to its end (the DX10 one where dx10): 0, or -1 with the reason, which names the format
// refused. BC1's channels are those its header declares; its blocks may add alpha.
int ChooseDdsPixelFormat(const ImageBytes& in, bool dx10, DdsPixelFormat& layout, std::string& reason);
