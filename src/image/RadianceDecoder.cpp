#include "RadianceDecoder.h"

#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "RunLength.h"

namespace
{
// A header is a few lines; a file of endless ones is damage, not a picture.
constexpr int kMaxHeaderLines = 256;
// Longer and shorter scanlines are stored flat.
constexpr int kShortestRunLengthRow = 8;
constexpr int kLongestRunLengthRow = 32767;

// The line from at to its '\n', which at then passes; false when no '\n' ends it.
bool ReadLine(const ImageBytes& in, size_t& at, std::string& line)
{
    const void* end = in.Has(at, 1) ? std::memchr(in.data + at, '\n', in.size - at) : nullptr;
    if (end == nullptr)
        return false;
    const size_t length = static_cast<const unsigned char*>(end) - (in.data + at);
    line.assign(reinterpret_cast<const char*>(in.data + at), length);
    at += length + 1;
    return true;
}

// The header's lines up to the empty one: only the pixel format matters, the rest (exposure, primaries,
// comments) is passed over. A file without a FORMAT line is RGBE, as Radiance writes none for it by default.
int ReadHeader(const ImageBytes& in, size_t& at, std::string& reason)
{
    std::string line;
    ReadLine(in, at, line); // the signature's, which IsRadiance has seen
    for (int lines = 0; lines < kMaxHeaderLines; ++lines)
    {
        if (!ReadLine(in, at, line))
            return Refuse("Radiance HDR header truncated", reason);
        if (line.empty())
            return 0;
        if (line == "FORMAT=32-bit_rle_xyze")
            return Refuse("Radiance HDR XYZE images are not supported", reason);
        if (line.compare(0, 7, "FORMAT=") == 0 && line != "FORMAT=32-bit_rle_rgbe")
            return Refuse("unknown Radiance HDR pixel format", reason);
    }
    return Refuse("Radiance HDR header too long", reason);
}

// A side of the resolution line: an axis with its sign, a space, the decimal count. Counts past INT_MAX stop
// growing, which the size check refuses.
bool ReadSide(const std::string& line, size_t& at, std::string& axis, long long& count)
{
    if (line.size() < at + 4 || (line[at] != '-' && line[at] != '+') || (line[at + 1] != 'X' && line[at + 1] != 'Y') ||
        line[at + 2] != ' ' || !std::isdigit(static_cast<unsigned char>(line[at + 3])))
        return false;
    axis = line.substr(at, 2);
    at += 3;
    count = 0;
    for (; at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])); ++at)
        if (count <= INT_MAX)
            count = count * 10 + (line[at] - '0');
    return true;
}

// "-Y height +X width": rows from the top, each from the left. The other seven orientations are refused.
int ReadResolution(const ImageBytes& in, size_t& at, long long& width, long long& height, std::string& reason)
{
    std::string line, rows, columns;
    size_t i = 0;
    if (!ReadLine(in, at, line) || !ReadSide(line, i, rows, height) || i >= line.size() || line[i++] != ' ' ||
        !ReadSide(line, i, columns, width) || i != line.size() || rows[1] == columns[1])
        return Refuse("Radiance HDR resolution line damaged", reason);
    if (rows != "-Y" || columns != "+X")
        return Refuse("Radiance HDR orientation " + rows + " " + columns + " is not supported", reason);
    return 0;
}

// 8-bit sample of each exponent and mantissa: mantissa * 2^(exponent - 136), to the power 1 / 2.2, scaled to 255,
// rounded and clamped. Exponent 0 is black.
using Samples = std::array<unsigned char, 256 * 256>;

Samples MakeSamples()
{
    Samples samples{};
    for (int exponent = 1; exponent < 256; ++exponent)
        for (int mantissa = 1; mantissa < 256; ++mantissa)
        {
            const double value = std::ldexp(static_cast<double>(mantissa), exponent - 136);
            const double sample = 255.0 * std::pow(value, 1.0 / 2.2) + 0.5;
            samples[exponent * 256 + mantissa] = static_cast<unsigned char>(sample < 255.0 ? sample : 255.0);
        }
    return samples;
}

const Samples& SampleTable()
{
    static const Samples samples = MakeSamples();
    return samples;
}

// A run-length scanline: 2, 2, the width in 16 bits, then each component in turn as packets, a count above 128
// being a run of count - 128 copies of the next byte, one up to 128 that many bytes as they are. Its components
// go into row as four planes of width bytes each.
int ReadRunLengthRow(const ImageBytes& in, size_t& at, int width, unsigned char* row, std::string& reason)
{
    if (static_cast<int>(in.BigU16(at + 2)) != width)
        return Refuse("Radiance HDR scanline width does not match the image", reason);
    at += 4;
    for (int component = 0; component < 4; ++component)
    {
        RunRow runs(in, at, row + static_cast<size_t>(component) * width, width, 1, "Radiance HDR data truncated",
                    "Radiance HDR packet crosses its scanline");
        while (!runs.Full())
        {
            unsigned count = 0;
            if (runs.ReadCount(1, count, reason) != 0)
                return -1;
            if (count == 0)
                return Refuse("Radiance HDR packet of no pixels", reason);
            if ((count > 128 ? runs.Repeat(count - 128, reason) : runs.Copy(count, reason)) != 0)
                return -1;
        }
        at = runs.At();
    }
    return 0;
}

// A flat scanline: RGBE quadruples as they are. Radiance's old run-length pixels (1, 1, 1, count) are no colour.
int ReadFlatRow(const ImageBytes& in, size_t& at, int width, unsigned char* row, std::string& reason)
{
    const size_t bytes = 4 * static_cast<size_t>(width);
    if (!in.Has(at, bytes))
        return Refuse("Radiance HDR data truncated", reason);
    std::memcpy(row, in.data + at, bytes);
    at += bytes;
    for (size_t i = 0; i < bytes; i += 4)
        if (row[i] == 1 && row[i + 1] == 1 && row[i + 2] == 1)
            return Refuse("Radiance HDR old-style run-length scanlines are not supported", reason);
    return 0;
}

bool StartsRunLengthRow(const ImageBytes& in, size_t at, int width)
{
    return width >= kShortestRunLengthRow && width <= kLongestRunLengthRow && in.Has(at, 4) && in.data[at] == 2 &&
           in.data[at + 1] == 2 && (in.data[at + 2] & 0x80) == 0;
}

// The fewest bytes a scanline can take: flat, four a pixel; run-length, its 4-byte start and a 2-byte run of up to
// 127 pixels for each component.
uint64_t LeastRowBytes(uint64_t width)
{
    if (width < kShortestRunLengthRow || width > kLongestRunLengthRow)
        return 4 * width;
    return 4 + 4 * 2 * ((width + 126) / 127);
}

int ReadPixels(const ImageBytes& in, size_t at, DecodedImage& image, std::string& reason)
{
    const Samples& samples = SampleTable();
    std::vector<unsigned char> row(4 * static_cast<size_t>(image.width));
    unsigned char* out = image.pixels.data();
    for (int y = 0; y < image.height; ++y)
    {
        const bool runLength = StartsRunLengthRow(in, at, image.width);
        if ((runLength ? ReadRunLengthRow : ReadFlatRow)(in, at, image.width, row.data(), reason) != 0)
            return -1;
        // Flat scanlines hold RGBE quadruples, run-length ones a plane of each component.
        const size_t pixelStep = runLength ? 1 : 4;
        const size_t componentStep = runLength ? static_cast<size_t>(image.width) : 1;
        for (int x = 0; x < image.width; ++x)
        {
            const unsigned char* pixel = row.data() + x * pixelStep;
            const unsigned char* sample = samples.data() + 256 * pixel[3 * componentStep];
            *out++ = sample[pixel[0]];
            *out++ = sample[pixel[componentStep]];
            *out++ = sample[pixel[2 * componentStep]];
        }
    }
    return 0;
}

}

bool IsRadiance(const ImageBytes& in)
{
    return in.Starts("#?RADIANCE\n") || in.Starts("#?RGBE\n");
}

int DecodeRadiance(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    size_t at = 0;
    long long width = 0, height = 0;
    if (ReadHeader(in, at, reason) != 0 || ReadResolution(in, at, width, height, reason) != 0 ||
        CheckImageSize(width, height, maxSide, reason) != 0)
        return -1;
    // Data too short for the picture is refused before its pixels are allocated.
    if (!in.Has(at, LeastRowBytes(width) * height))
        return Refuse("Radiance HDR data truncated", reason);
    StartImage(static_cast<int>(width), static_cast<int>(height), 3, image);
    return ReadPixels(in, at, image, reason);
}
