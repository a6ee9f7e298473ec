#pragma once
// What the image decoders share: the encoded bytes, the size check a header must pass before pixels are
// allocated, and the decoded image's start.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ImageDecoder.h"

// An encoded image in memory, with bounds-checked reads of its header fields (little-endian).
struct ImageBytes
{
    const unsigned char* data;
    size_t size;

    bool Has(size_t at, size_t count) const { return at <= size && count <= size - at; }
    bool Starts(const char* signature) const
    {
        const size_t length = std::strlen(signature);
        return Has(0, length) && std::memcmp(data, signature, length) == 0;
    }
    unsigned U16(size_t at) const { return data[at] | data[at + 1] << 8; }
    int32_t I32(size_t at) const
    {
        return static_cast<int32_t>(static_cast<uint32_t>(U16(at)) | static_cast<uint32_t>(U16(at + 2)) << 16);
    }
};

// The picture size a header claims: 0 when it holds pixels and fits in a texture; -1 with the reason.
int CheckImageSize(long long width, long long height, int maxSide, std::string& reason);

// Gives the image its sides and channel count, and room for its pixels.
void StartImage(int width, int height, int channels, DecodedImage& image);
