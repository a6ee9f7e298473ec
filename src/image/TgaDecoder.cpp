#include "TgaDecoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "PackedPixels.h"
#include "RunLength.h"

namespace
{
constexpr size_t kHeaderSize = 18;
constexpr unsigned kAlphaBits = 0x0F;
constexpr unsigned kRightToLeft = 0x10;
constexpr unsigned kTopToBottom = 0x20;
constexpr unsigned kInterleaved = 0xC0;
constexpr unsigned kRunLength = 8; // added to the image type
constexpr size_t kLongestPacket = 128;

enum ImageType
{
    kColourMapped = 1,
    kTrueColour = 2,
    kGrey = 3,
};

struct TgaHeader
{
    unsigned idLength;
    unsigned mapType;
    unsigned imageType;
    unsigned mapFirst;
    unsigned mapLength;
    unsigned mapBits;
    unsigned width;
    unsigned height;
    unsigned depth;
    unsigned descriptor;
};

TgaHeader ReadHeader(const ImageBytes& in)
{
    return {in.data[0], in.data[1], in.data[2],  in.U16(3),  in.U16(5),
            in.data[7], in.U16(12), in.U16(14), in.data[16], in.data[17]};
}

// How a pixel, or a colour map entry, is stored.
enum class Stored
{
    kGrey, // and grey + alpha
    kFiveBits,
    kBgr,
    kBgra,
    kIndex,
};

struct PixelKind
{
    Stored stored;
    size_t bytes;
    int channels;
};

// 15 and 16 bits hold 5 bits a channel and, in the top bit, alpha where the header gives one alpha bit; 32 bits
// always keep their fourth byte as alpha, whatever the alpha bits say, as other readers keep it.
bool TrueColourKind(unsigned bits, unsigned alphaBits, PixelKind& kind)
{
    if (bits == 15 || bits == 16)
        kind = {Stored::kFiveBits, 2, alphaBits == 1 ? 4 : 3};
    else if (bits == 24)
        kind = {Stored::kBgr, 3, 3};
    else if (bits == 32)
        kind = {Stored::kBgra, 4, 4};
    else
        return false;
    return true;
}

template <int kChannels>
void FromBgr(const unsigned char* in, size_t count, unsigned char* out)
{
    for (size_t i = 0; i < count; ++i, in += kChannels, out += kChannels)
    {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        if (kChannels == 4)
            out[3] = in[3];
    }
}

// Fills a started image from pixels, or colour map entries, stored as `stored` says (any kind but indices).
// 8-bit channels are moved here, a few times faster than unpacked as fields.
void Unpack(Stored stored, const unsigned char* in, DecodedImage& image)
{
    static const PixelField kFiveBits[] = {{10, 5}, {5, 5}, {0, 5}, {15, 1}};
    const size_t count = static_cast<size_t>(image.width) * image.height;
    switch (stored)
    {
    case Stored::kGrey:
        std::memcpy(image.pixels.data(), in, image.pixels.size());
        break;
    case Stored::kFiveBits:
        UnpackPixels(in, 2, kFiveBits, 0, image);
        break;
    case Stored::kBgr:
        FromBgr<3>(in, count, image.pixels.data());
        break;
    case Stored::kBgra:
        FromBgr<4>(in, count, image.pixels.data());
        break;
    case Stored::kIndex:
        break;
    }
}

// What the pixels are and which channels the image gets from them; a colour-mapped image's entries in those
// channels, the first entry's index first.
struct TgaLayout
{
    PixelKind pixel;
    unsigned mapFirst = 0;
    std::vector<unsigned char> map;
};

int ReadLayout(const TgaHeader& header, TgaLayout& layout, std::string& reason)
{
    const std::string bits = std::to_string(header.depth) + " bits";
    if ((header.descriptor & kInterleaved) != 0)
        return Refuse("TGA interleaved rows are not supported", reason);
    switch (header.imageType & ~kRunLength)
    {
    case kColourMapped:
        if (header.mapType != 1)
            return Refuse("TGA colour-mapped image without a colour map", reason);
        if (header.depth != 8)
            return Refuse("TGA colour indices of " + bits + " are not supported", reason);
        layout.pixel = {Stored::kIndex, 1, 0};
        return 0;
    case kTrueColour:
        if (!TrueColourKind(header.depth, header.descriptor & kAlphaBits, layout.pixel))
            return Refuse("TGA true-colour pixels of " + bits + " are not supported", reason);
        return 0;
    default:
        if (header.depth != 8 && header.depth != 16)
            return Refuse("TGA grey pixels of " + bits + " are not supported", reason);
        layout.pixel = {Stored::kGrey, header.depth / 8, static_cast<int>(header.depth / 8)};
        return 0;
    }
}

// The image takes the channels its colour map holds: grey when every entry is grey, alpha when any entry is not
// opaque.
int ReadColourMap(const ImageBytes& in, size_t at, const TgaHeader& header, TgaLayout& layout, std::string& reason)
{
    PixelKind entry{};
    if (!TrueColourKind(header.mapBits, header.descriptor & kAlphaBits, entry))
        return Refuse("TGA colour map entries of " + std::to_string(header.mapBits) + " bits are not supported",
                      reason);
    DecodedImage entries;
    StartImage(static_cast<int>(header.mapLength), 1, entry.channels, entries);
    Unpack(entry.stored, in.data + at, entries);
    bool grey = true;
    bool alpha = false;
    for (size_t e = 0; e < entries.pixels.size(); e += entry.channels)
    {
        grey = grey && entries.pixels[e] == entries.pixels[e + 1] && entries.pixels[e + 1] == entries.pixels[e + 2];
        alpha = alpha || (entry.channels == 4 && entries.pixels[e + 3] != 255);
    }
    layout.pixel.channels = (grey ? 1 : 3) + (alpha ? 1 : 0);
    layout.mapFirst = header.mapFirst;
    layout.map.resize(static_cast<size_t>(header.mapLength) * layout.pixel.channels);
    unsigned char* out = layout.map.data();
    const int* picks = KeptSamples(layout.pixel.channels);
    for (size_t e = 0; e < entries.pixels.size(); e += entry.channels)
        for (int c = 0; c < layout.pixel.channels; ++c)
            *out++ = entries.pixels[e + picks[c]];
    return 0;
}

int FromIndices(const TgaLayout& layout, const unsigned char* in, size_t count, unsigned char* out,
                std::string& reason)
{
    const size_t channels = layout.pixel.channels;
    const size_t entries = layout.map.size() / channels;
    for (size_t i = 0; i < count; ++i, out += channels)
    {
        const size_t entry = in[i] - static_cast<size_t>(layout.mapFirst);
        if (in[i] < layout.mapFirst || entry >= entries)
            return Refuse("TGA colour index " + std::to_string(in[i]) + " outside its colour map", reason);
        std::memcpy(out, layout.map.data() + entry * channels, channels);
    }
    return 0;
}

// Turns pixels in their stored order to the top row first, each from the left: the first stored row is the bottom
// one unless the header says top, each from the left unless it says right.
void TurnToTopLeft(unsigned descriptor, DecodedImage& image)
{
    MirrorImage((descriptor & kRightToLeft) != 0, (descriptor & kTopToBottom) == 0, image);
}

int StorePixels(const TgaLayout& layout, const unsigned char* stored, unsigned descriptor, DecodedImage& image,
                std::string& reason)
{
    if (layout.pixel.stored != Stored::kIndex)
        Unpack(layout.pixel.stored, stored, image);
    else if (FromIndices(layout, stored, image.pixels.size() / image.channels, image.pixels.data(), reason) != 0)
        return -1;
    TurnToTopLeft(descriptor, image);
    return 0;
}

// Packets of up to 128 pixels, one repeated or each as stored, run on across row ends; the pixels of the last one
// past the end of the picture are left unread, as other readers leave them.
int ExpandPackets(const ImageBytes& in, size_t at, size_t pixelBytes, std::vector<unsigned char>& stored,
                  std::string& reason)
{
    RunRow runs(in, at, stored.data(), stored.size() / pixelBytes, pixelBytes, "TGA data truncated",
                "TGA packet passes the end of the picture");
    while (!runs.Full())
    {
        unsigned packet = 0;
        if (runs.ReadCount(1, packet, reason) != 0)
            return -1;
        const size_t count = std::min<size_t>((packet & 0x7F) + 1, runs.Left());
        if (((packet & 0x80) != 0 ? runs.Repeat(count, reason) : runs.Copy(count, reason)) != 0)
            return -1;
    }
    return 0;
}

// The fewest bytes that hold this many pixels: all of them raw, or in packets of 128 repeating one pixel each.
size_t LeastPixelBytes(bool runLength, size_t pixels, size_t pixelBytes)
{
    return runLength ? (pixels + kLongestPacket - 1) / kLongestPacket * (1 + pixelBytes) : pixels * pixelBytes;
}
}

bool IsTga(const ImageBytes& in)
{
    if (!in.Has(0, kHeaderSize))
        return false;
    const unsigned colourMap = in.data[1], type = in.data[2], depth = in.data[16];
    return colourMap <= 1 && (type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11) &&
           (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32);
}

namespace
{
// A TGA 2.0 file ends in a footer that gives where its extension area starts; that area's attributes type 4 says the
// colour is stored multiplied by alpha.
bool PremultipliedAlpha(const ImageBytes& in)
{
    constexpr size_t kFooterSize = 26;
    constexpr size_t kAttributesTypeAt = 494;
    constexpr unsigned kPremultiplied = 4;
    static const char kSignature[] = "TRUEVISION-XFILE."; // with its closing NUL, the footer's last 18 bytes
    if (in.size < kFooterSize)
        return false;
    const size_t footer = in.size - kFooterSize;
    if (std::memcmp(in.data + footer + 8, kSignature, sizeof kSignature) != 0)
        return false;
    const size_t extension = in.U32(footer);
    return extension != 0 && in.Has(extension, kAttributesTypeAt + 1) &&
           in.data[extension + kAttributesTypeAt] == kPremultiplied;
}
}

int DecodeTga(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    const TgaHeader header = ReadHeader(in);
    TgaLayout layout;
    if (CheckImageSize(header.width, header.height, maxSide, reason) != 0 || ReadLayout(header, layout, reason) != 0)
        return -1;
    // The image ID, then the colour map, which an image of any type may carry.
    const size_t mapAt = kHeaderSize + header.idLength;
    const size_t mapBytes =
        header.mapType == 1 ? static_cast<size_t>(header.mapLength) * ((header.mapBits + 7) / 8) : 0;
    if (!in.Has(mapAt, mapBytes))
        return Refuse("TGA data truncated", reason);
    if (layout.pixel.stored == Stored::kIndex && ReadColourMap(in, mapAt, header, layout, reason) != 0)
        return -1;
    const size_t at = mapAt + mapBytes;
    const size_t pixels = static_cast<size_t>(header.width) * header.height;
    const bool runLength = (header.imageType & kRunLength) != 0;
    if (!in.Has(at, LeastPixelBytes(runLength, pixels, layout.pixel.bytes)))
        return Refuse("TGA data truncated", reason);
    StartImage(header.width, header.height, layout.pixel.channels, image);
    std::vector<unsigned char> stored;
    const unsigned char* rows = in.data + at;
    if (runLength)
    {
        stored.resize(pixels * layout.pixel.bytes);
        if (ExpandPackets(in, at, layout.pixel.bytes, stored, reason) != 0)
            return -1;
        rows = stored.data();
    }
    if (StorePixels(layout, rows, header.descriptor, image, reason) != 0)
        return -1;
    if (image.channels % 2 == 0 && PremultipliedAlpha(in))
        DivideOutAlpha(image);
    return 0;
}
