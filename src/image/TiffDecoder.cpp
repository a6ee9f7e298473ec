#include "TiffDecoder.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "TiffDirectory.h"
#include "TiffSource.h"

namespace
{
// What the first directory holds, as libtiff reads it.
struct TiffPicture
{
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, compression = 0, orientation = 0;
    bool separate = false;
    int colours = 0;       // colour samples a pixel: 1 grey or palette index, 3 RGB, 4 CMYK
    bool alpha = false;    // the first extra sample, whatever its kind
    bool straight = false; // colour not multiplied by that alpha: unassociated or unspecified
};

uint16_t Field16(TIFF* tiff, uint32_t tag)
{
    uint16_t value = 0;
    TIFFGetFieldDefaulted(tiff, tag, &value);
    return value;
}

// Integer samples of up to 16 bits; the rest named.
int CheckSamples(TIFF* tiff, const TiffPicture& picture, std::string& reason)
{
    const std::string bits = std::to_string(picture.bits) + "-bit ";
    switch (Field16(tiff, TIFFTAG_SAMPLEFORMAT))
    {
    case SAMPLEFORMAT_UINT:
    case SAMPLEFORMAT_VOID: break;
    case SAMPLEFORMAT_INT: return Refuse("TIFF " + bits + "signed integer samples are not supported", reason);
    case SAMPLEFORMAT_IEEEFP: return Refuse("TIFF " + bits + "float samples are not supported", reason);
    default: return Refuse("TIFF complex samples are not supported", reason);
    }
    if (picture.bits == 32)
        return Refuse("TIFF 32-bit integer samples are not supported", reason);
    if (picture.bits != 1 && picture.bits != 2 && picture.bits != 4 && picture.bits != 8 && picture.bits != 16)
        return Refuse("TIFF " + bits + "samples are not supported", reason);
    return 0;
}

void ReadPicture(TIFF* tiff, TiffPicture& picture)
{
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &picture.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &picture.height);
    picture.bits = Field16(tiff, TIFFTAG_BITSPERSAMPLE);
    picture.samples = Field16(tiff, TIFFTAG_SAMPLESPERPIXEL);
    picture.photometric = Field16(tiff, TIFFTAG_PHOTOMETRIC);
    picture.compression = Field16(tiff, TIFFTAG_COMPRESSION);
    picture.orientation = Field16(tiff, TIFFTAG_ORIENTATION);
    picture.separate = Field16(tiff, TIFFTAG_PLANARCONFIG) == PLANARCONFIG_SEPARATE;
    picture.colours = picture.photometric == PHOTOMETRIC_RGB ? 3 : picture.photometric == PHOTOMETRIC_SEPARATED ? 4 : 1;
    // A sample past the colour ones is alpha; libtiff itself calls one without an ExtraSamples tag unspecified.
    uint16_t extras = 0;
    uint16_t* kinds = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extras, &kinds);
    picture.alpha = picture.samples > picture.colours;
    picture.straight = extras == 0 || kinds == nullptr || kinds[0] != EXTRASAMPLE_ASSOCALPHA;
}

// The most bytes of samples one byte of each scheme's data can give. CCITT codes spend at least a bit a row.
struct Compression
{
    uint16_t scheme;
    uint64_t ratio; // 0: a row per bit
};
const Compression kCompressions[] = {
    {COMPRESSION_NONE, 1},
    {COMPRESSION_PACKBITS, 64},        // a 2-byte packet repeats a byte 128 times
    {COMPRESSION_LZW, 3641},           // a code of at least 9 bits stands for at most 4096 bytes
    {COMPRESSION_ADOBE_DEFLATE, 1032}, // zlib's bound
    {COMPRESSION_DEFLATE, 1032},
    {COMPRESSION_ZSTD, 32768},         // a 4-byte run block of 128 KiB
    {COMPRESSION_JPEG, 512},           // at least a bit, a DC code, for each 8 x 8 block of one sample's bytes
    {COMPRESSION_OJPEG, 512},
    {COMPRESSION_CCITTRLE, 0},
    {COMPRESSION_CCITTFAX3, 0},
    {COMPRESSION_CCITTFAX4, 0},
    {COMPRESSION_CCITTRLEW, 0},
};

// Bytes of the samples as libtiff decodes them, every strip or tile in full; 0 past 64 bits (tiles of sides up to
// 2^32 in up to 65535 planes can wrap round).
uint64_t DecodedBytes(TIFF* tiff, const TiffPicture& picture)
{
    if (!TIFFIsTiled(tiff))
        return TIFFVStripSize64(tiff, picture.height) * (picture.separate ? picture.samples : 1);
    const uint64_t tile = TIFFTileSize64(tiff), tiles = TIFFNumberOfTiles(tiff);
    return tiles != 0 && tile > UINT64_MAX / tiles ? 0 : tile * tiles;
}

// Memory follows the data: the strips or tiles present must be able to fill the picture.
int CheckDataFills(TIFF* tiff, const TiffPicture& picture, uint64_t dataBytes, std::string& reason)
{
    const Compression* scheme = std::find_if(std::begin(kCompressions), std::end(kCompressions),
                                             [&](const Compression& c) { return c.scheme == picture.compression; });
    if (scheme == std::end(kCompressions))
    {
        const TIFFCodec* codec = TIFFFindCODEC(picture.compression);
        return Refuse(codec != nullptr ? std::string("TIFF ") + codec->name + " compression is not supported"
                                       : "TIFF compression " + std::to_string(picture.compression) +
                                             " is not supported",
                      reason);
    }
    // A CCITT row is a row of the strip or tile, which may be wider than the picture.
    const uint64_t rowBytes = TIFFIsTiled(tiff) ? TIFFTileRowSize64(tiff) : TIFFScanlineSize64(tiff);
    const uint64_t ratio = scheme->ratio != 0 ? scheme->ratio : 8 * rowBytes;
    const uint64_t decoded = DecodedBytes(tiff, picture);
    if (ratio == 0 || decoded == 0 || (decoded + ratio - 1) / ratio > dataBytes)
        return Refuse("TIFF data truncated", reason);
    return 0;
}

// Stored samples: bits from the most significant, 16-bit ones in the machine's order (libtiff swaps them).
unsigned StoredSample(const unsigned char* row, size_t index, int bits)
{
    if (bits == 8)
        return row[index];
    if (bits == 16)
    {
        uint16_t value;
        std::memcpy(&value, row + 2 * index, 2);
        return value;
    }
    const size_t bit = index * bits;
    return row[bit / 8] >> (8 - bits - bit % 8) & ((1u << bits) - 1);
}

// How the direct reader places samples: the image channel of each stored sample (-1: dropped), palette indices
// kept as they are, levels brought to 8 bits.
struct Placement
{
    std::vector<int> channel;
    int bits = 0;
    bool indexed = false;
    bool separate = false;

    unsigned char Level(unsigned value, int sample) const
    {
        if (indexed && sample == 0)
            return static_cast<unsigned char>(value);
        return bits == 16 ? RoundToByte(value, 16) : bits == 8 ? value : WidenToByte(value, bits);
    }
};

// A strip or tile: its part of the picture, its row length in bytes and, in planar files, its sample.
struct Segment
{
    uint32_t left, top, columns, rows;
    uint64_t stride;
    int plane;
};

void PlaceSegment(const unsigned char* data, const Segment& segment, const Placement& placement,
                  DecodedImage& image)
{
    const int perPixel = placement.separate ? 1 : static_cast<int>(placement.channel.size());
    // Bytes already as the image holds them: each sample its own channel.
    const bool asStored = perPixel == image.channels && placement.bits == 8 && !placement.indexed;
    for (uint32_t y = 0; y < segment.rows; ++y)
    {
        const unsigned char* row = data + y * segment.stride;
        unsigned char* out =
            image.pixels.data() + (static_cast<size_t>(segment.top + y) * image.width + segment.left) * image.channels;
        if (asStored)
        {
            std::memcpy(out, row, static_cast<size_t>(segment.columns) * perPixel);
            continue;
        }
        for (uint32_t x = 0; x < segment.columns; ++x, out += image.channels)
            for (int k = 0; k < perPixel; ++k)
            {
                const int sample = placement.separate ? segment.plane : k;
                const int channel = placement.channel[sample];
                if (channel >= 0)
                    out[channel] = placement.Level(StoredSample(row, x * perPixel + k, placement.bits), sample);
            }
    }
}

// Reads every strip or tile and places it; libtiff's reason when one fails.
int ReadSegments(TIFF* tiff, const TiffPicture& picture, const Placement& placement, const TiffSource& source,
                 DecodedImage& image, std::string& reason)
{
    const bool tiled = TIFFIsTiled(tiff) != 0;
    uint32_t across = picture.width, down = picture.height;
    if (tiled)
    {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &across);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &down);
    }
    else
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &down);
    // A segment larger than the picture is read as one.
    across = std::min(across, picture.width);
    down = std::min(down, picture.height);
    const uint64_t stride = tiled ? TIFFTileRowSize64(tiff) : TIFFScanlineSize64(tiff);
    const tmsize_t size = static_cast<tmsize_t>(tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff));
    if (across == 0 || down == 0 || stride == 0 || size < static_cast<tmsize_t>(stride * down))
        return Refuse(TiffReason(source, "TIFF strip or tile size damaged"), reason);
    const uint32_t columns = (picture.width + across - 1) / across, rows = (picture.height + down - 1) / down;
    std::vector<unsigned char> data(size);
    const int planes = picture.separate ? picture.samples : 1;
    uint32_t index = 0;
    for (int plane = 0; plane < planes; ++plane)
        for (uint32_t row = 0; row < rows; ++row)
            for (uint32_t column = 0; column < columns; ++column, ++index)
            {
                Segment segment = {column * across, row * down, 0, 0, stride, plane};
                segment.columns = std::min(across, picture.width - segment.left);
                segment.rows = std::min(down, picture.height - segment.top);
                const tmsize_t wanted = tiled ? size : static_cast<tmsize_t>(segment.rows * stride);
                const tmsize_t got = tiled ? TIFFReadEncodedTile(tiff, index, data.data(), size)
                                           : TIFFReadEncodedStrip(tiff, index, data.data(), wanted);
                if (got != wanted)
                    return Refuse(TiffReason(source, "TIFF data truncated"), reason);
                PlaceSegment(data.data(), segment, placement, image);
            }
    return 0;
}

// 8-bit colour map entries: the high byte, which is the 8-bit value whether a writer scaled it by 257 or by 256;
// a map of entries all below 256, which scaled would be black, is taken unscaled, as libtiff's RGBA reader and
// ImageMagick take old writers' maps. Grey when every entry is.
std::vector<unsigned char> ReadPalette(TIFF* tiff, const TiffPicture& picture, bool& grey)
{
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    std::vector<unsigned char> palette;
    grey = true;
    if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) == 0 || red == nullptr)
        return palette;
    const size_t entries = size_t{1} << picture.bits;
    bool unscaled = true;
    for (const uint16_t* map : {red, green, blue})
        unscaled = unscaled && std::all_of(map, map + entries, [](uint16_t entry) { return entry < 256; });
    for (size_t i = 0; i < entries; ++i)
    {
        for (const uint16_t* map : {red, green, blue})
            palette.push_back(static_cast<unsigned char>(unscaled ? map[i] : map[i] >> 8));
        grey = grey && red[i] == green[i] && green[i] == blue[i];
    }
    return palette;
}

// Palette indices to colours, white-is-zero grey turned round; alpha stays last.
void FinishSamples(const TiffPicture& picture, const std::vector<unsigned char>& palette, DecodedImage& image)
{
    const int colours = image.channels - (picture.alpha ? 1 : 0);
    for (size_t at = 0; at < image.pixels.size(); at += image.channels)
    {
        unsigned char* pixel = &image.pixels[at];
        if (!palette.empty())
            std::memcpy(pixel, &palette[3 * static_cast<size_t>(pixel[0])], colours);
        else if (picture.photometric == PHOTOMETRIC_MINISWHITE)
            pixel[0] = static_cast<unsigned char>(255 - pixel[0]);
    }
}

// Grey, RGB, CMYK and palette samples as stored, of 1 to 16 bits, in strips or tiles, chunky or planar.
int DecodeSamples(TIFF* tiff, const TiffPicture& picture, const TiffSource& source, DecodedImage& image,
                  std::string& reason)
{
    if (picture.samples < picture.colours)
        return Refuse(picture.colours == 4 ? "TIFF CMYK of fewer than 4 samples a pixel"
                                           : "TIFF RGB of fewer than 3 samples a pixel",
                      reason);
    const bool indexed = picture.photometric == PHOTOMETRIC_PALETTE;
    if (indexed && picture.bits > 8)
        return Refuse("TIFF 16-bit palette indices are not supported", reason);
    bool grey = picture.colours == 1;
    const std::vector<unsigned char> palette =
        indexed ? ReadPalette(tiff, picture, grey) : std::vector<unsigned char>();
    if (indexed && palette.empty())
        return Refuse(TiffReason(source, "TIFF palette missing"), reason);
    const bool inks = picture.photometric == PHOTOMETRIC_SEPARATED;
    const int channels = (grey ? 1 : inks ? 4 : 3) + (picture.alpha ? 1 : 0);
    Placement placement;
    placement.channel.assign(picture.samples, -1);
    for (int sample = 0; sample < picture.colours; ++sample)
        placement.channel[sample] = sample;
    if (picture.alpha)
        placement.channel[picture.colours] = channels - 1;
    placement.bits = picture.bits;
    placement.indexed = indexed;
    placement.separate = picture.separate;
    StartImage(static_cast<int>(picture.width), static_cast<int>(picture.height), channels, image);
    if (ReadSegments(tiff, picture, placement, source, image, reason) != 0)
        return -1;
    FinishSamples(picture, palette, image);
    if (inks)
        InksToRgb(image, false);
    return 0;
}

// YCbCr, JPEG's YCbCr and CMYK, CIE L*a*b* and the like through libtiff's RGBA reader, rows as stored. Its
// converters for these layouts leave out any extra sample: the picture is RGB, or grey for a grey old-style JPEG.
int DecodeConverted(TIFF* tiff, const TiffPicture& picture, const TiffSource& source, DecodedImage& image,
                    std::string& reason)
{
    char message[1024] = "";
    TIFFRGBAImage rgba;
    if (TIFFRGBAImageOK(tiff, message) == 0 || TIFFRGBAImageBegin(&rgba, tiff, 0, message) == 0)
        return Refuse(message, reason);
    rgba.req_orientation = picture.orientation;
    std::vector<uint32_t> raster(static_cast<size_t>(picture.width) * picture.height);
    const int read = TIFFRGBAImageGet(&rgba, raster.data(), picture.width, picture.height);
    TIFFRGBAImageEnd(&rgba);
    if (read == 0)
        return Refuse(TiffReason(source, "TIFF data damaged"), reason);
    const bool grey = picture.photometric == PHOTOMETRIC_MINISBLACK || picture.photometric == PHOTOMETRIC_MINISWHITE;
    StartImage(static_cast<int>(picture.width), static_cast<int>(picture.height), grey ? 1 : 3, image);
    unsigned char* out = image.pixels.data();
    for (uint32_t pixel : raster)
    {
        *out++ = static_cast<unsigned char>(TIFFGetR(pixel));
        if (!grey)
        {
            *out++ = static_cast<unsigned char>(TIFFGetG(pixel));
            *out++ = static_cast<unsigned char>(TIFFGetB(pixel));
        }
    }
    return 0;
}

// The layouts whose samples are not grey, RGB, palette or CMYK levels as stored (JPEG's CMYK is its codec's).
bool NeedsConversion(TIFF* tiff, const TiffPicture& picture)
{
    const bool jpeg = picture.compression == COMPRESSION_OJPEG || picture.compression == COMPRESSION_JPEG;
    const bool inks = picture.photometric == PHOTOMETRIC_SEPARATED && !jpeg &&
                      Field16(tiff, TIFFTAG_INKSET) == INKSET_CMYK && Field16(tiff, TIFFTAG_NUMBEROFINKS) == 4;
    return picture.compression == COMPRESSION_OJPEG ||
           (picture.photometric != PHOTOMETRIC_MINISWHITE && picture.photometric != PHOTOMETRIC_MINISBLACK &&
            picture.photometric != PHOTOMETRIC_RGB && picture.photometric != PHOTOMETRIC_PALETTE && !inks);
}

// Turns an image whose rows are stored in one of the 8 orientations to top row first, left column first.
void Orient(int orientation, DecodedImage& image)
{
    if (orientation < ORIENTATION_TOPRIGHT || orientation > ORIENTATION_LEFTBOT)
        return;
    // For orientations 2 to 8: rows and columns swapped (5 to 8), then the turned picture's columns mirrored, its
    // rows mirrored.
    static const bool kMirrorColumns[] = {true, true, false, false, true, true, false};
    static const bool kMirrorRows[] = {false, true, true, false, false, true, true};
    if (orientation >= ORIENTATION_LEFTTOP)
    {
        DecodedImage turned;
        StartImage(image.height, image.width, image.channels, turned);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                std::memcpy(&turned.pixels[(static_cast<size_t>(x) * turned.width + y) * image.channels],
                            &image.pixels[(static_cast<size_t>(y) * image.width + x) * image.channels],
                            image.channels);
        image = std::move(turned);
    }
    MirrorImage(kMirrorColumns[orientation - 2], kMirrorRows[orientation - 2], image);
}

int DecodeOpened(TIFF* tiff, uint64_t dataBytes, int maxSide, const TiffSource& source, DecodedImage& image,
                 std::string& reason)
{
    TiffPicture picture;
    ReadPicture(tiff, picture);
    if (CheckImageSize(picture.width, picture.height, maxSide, reason) != 0 ||
        CheckSamples(tiff, picture, reason) != 0 || CheckDataFills(tiff, picture, dataBytes, reason) != 0)
        return -1;
    if (NeedsConversion(tiff, picture))
    {
        if (DecodeConverted(tiff, picture, source, image, reason) != 0)
            return -1;
    }
    else if (DecodeSamples(tiff, picture, source, image, reason) != 0)
        return -1;
    if (!source.error.empty())
        return Refuse(source.error, reason);
    if (image.channels % 2 == 0 && !picture.straight)
        DivideOutAlpha(image);
    Orient(picture.orientation, image);
    return 0;
}

bool IsBigTiff(const ImageBytes& in)
{
    return in.Starts("II+") || (in.Starts("MM") && in.Has(0, 4) && in.data[2] == 0 && in.data[3] == 43);
}

}

bool IsTiff(const ImageBytes& in)
{
    return (in.Has(0, 4) && ((in.data[0] == 'I' && in.data[1] == 'I' && in.data[2] == 42 && in.data[3] == 0) ||
                             (in.data[0] == 'M' && in.data[1] == 'M' && in.data[2] == 0 && in.data[3] == 42))) ||
           IsBigTiff(in);
}

int DecodeTiff(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    if (IsBigTiff(in))
        return Refuse("BigTIFF files are not supported", reason);
    uint64_t dataBytes = 0;
    if (CheckTiffDirectory(in, maxSide, dataBytes, reason) != 0)
        return -1;
    TiffSource source = {in, 0, ""};
    TIFF* tiff = OpenTiff(source);
    if (tiff == nullptr)
        return Refuse(TiffReason(source, "TIFF directory damaged"), reason);
    const int result = DecodeOpened(tiff, dataBytes, maxSide, source, image, reason);
    TIFFClose(tiff);
    return result;
}
