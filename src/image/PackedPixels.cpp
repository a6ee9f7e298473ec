#include "PackedPixels.h"

#include <cstddef>
#include <cstdint>

#include "ImageBytes.h"

void UnpackPixels(const unsigned char* data, int bytes, const PixelField* fields, unsigned char lacking,
                  DecodedImage& image)
{
    // Every value of a field of up to 8 bits, widened, looked up; wider fields round as they come.
    unsigned char widened[4][256];
    unsigned masks[4];
    for (int c = 0; c < image.channels; ++c)
    {
        const int bits = fields[c].bits;
        masks[c] = (1u << bits) - 1;
        widened[c][0] = lacking;
        for (unsigned v = 0; bits > 0 && bits <= 8 && v <= masks[c]; ++v)
            widened[c][v] = static_cast<unsigned char>(WidenToByte(v, bits));
    }
    const unsigned char* end = data + static_cast<size_t>(image.width) * image.height * bytes;
    unsigned char* out = image.pixels.data();
    for (; data < end; data += bytes)
    {
        uint32_t word = 0;
        for (int i = 0; i < bytes; ++i)
            word |= static_cast<uint32_t>(data[i]) << (8 * i);
        for (int c = 0; c < image.channels; ++c)
        {
            const unsigned field = word >> fields[c].shift & masks[c];
            *out++ = fields[c].bits <= 8 ? widened[c][field] : RoundToByte(field, fields[c].bits);
        }
    }
}
