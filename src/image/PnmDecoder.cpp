#include "PnmDecoder.h"

#include <algorithm>
#include <vector>

namespace
{
// ReadNumber's two failures, and the value it stops growing at (beyond every side and maxval).
constexpr long long kEnded = -1;
constexpr long long kNotNumber = -2;
constexpr long long kHuge = 1LL << 40;

constexpr long long kLargestMaxval = 65535;

// What a header says.
struct PnmLayout
{
    std::string name; // PBM, PGM, PPM or PAM, for the refusals
    long long width = -1;
    long long height = -1;
    int channels = 0;
    long long maxval = -1;
    bool plain = false; // samples as decimal text
    bool bits = false;  // PBM: one bit (raw) or one character (plain) a pixel, 1 black
    size_t raster = 0;  // where the samples start
};

bool IsBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// From a '#' through the end of its line.
void SkipComment(const ImageBytes& in, size_t& at)
{
    while (in.Has(at, 1) && in.data[at] != '\n' && in.data[at] != '\r')
        ++at;
    if (in.Has(at, 1))
        ++at;
}

void SkipBlanksAndComments(const ImageBytes& in, size_t& at)
{
    while (in.Has(at, 1) && (IsBlank(in.data[at]) || in.data[at] == '#'))
    {
        if (in.data[at] == '#')
            SkipComment(in, at);
        else
            ++at;
    }
}

// The next decimal number past blanks and comments, with the one character that ends it, as netpbm reads them:
// a '#' there begins a comment, which then ends the number. kEnded or kNotNumber when there is none.
long long ReadNumber(const ImageBytes& in, size_t& at)
{
    SkipBlanksAndComments(in, at);
    if (!in.Has(at, 1))
        return kEnded;
    if (!IsDigit(in.data[at]))
        return kNotNumber;
    long long value = 0;
    for (; in.Has(at, 1) && IsDigit(in.data[at]); ++at)
        value = std::min(value * 10 + (in.data[at] - '0'), kHuge);
    if (in.Has(at, 1))
    {
        if (in.data[at] == '#')
            SkipComment(in, at);
        else
            ++at;
    }
    return value;
}

int HeaderFieldFailure(long long field, const std::string& name, std::string& reason)
{
    return Refuse(name + (field == kEnded ? " header truncated" : " header damaged"), reason);
}

// P1 to P6: the sides, then the maxval except in PBM; the raster follows the character that ends the last.
int ReadNetpbmHeader(const ImageBytes& in, PnmLayout& layout, std::string& reason)
{
    const int kind = in.data[1] - '0';
    static const char* const kNames[] = {"PBM", "PGM", "PPM"};
    layout.name = kNames[(kind - 1) % 3];
    layout.channels = kind % 3 == 0 ? 3 : 1;
    layout.plain = kind <= 3;
    layout.bits = kind % 3 == 1;
    layout.maxval = 1; // PBM's
    long long* const fields[] = {&layout.width, &layout.height, &layout.maxval};
    size_t at = 2;
    for (int i = 0; i < (layout.bits ? 2 : 3); ++i)
    {
        *fields[i] = ReadNumber(in, at);
        if (*fields[i] < 0)
            return HeaderFieldFailure(*fields[i], layout.name, reason);
    }
    layout.raster = at;
    return 0;
}

// A PAM header line's value: the rest of the line, without the blanks around it.
std::string ReadLineValue(const ImageBytes& in, size_t& at)
{
    while (in.Has(at, 1) && (in.data[at] == ' ' || in.data[at] == '\t'))
        ++at;
    const size_t start = at;
    while (in.Has(at, 1) && in.data[at] != '\n' && in.data[at] != '\r')
        ++at;
    size_t end = at;
    while (end > start && IsBlank(in.data[end - 1]))
        --end;
    return std::string(in.data + start, in.data + end);
}

// Channels of each tuple type and the depth it has; a file without one is taken by its depth.
int ChannelsOfTupleType(const std::string& type, long long depth, std::string& reason)
{
    static const struct
    {
        const char* type;
        int channels;
    } kTypes[] = {
        {"BLACKANDWHITE", 1},       {"GRAYSCALE", 1},       {"RGB", 3},
        {"BLACKANDWHITE_ALPHA", 2}, {"GRAYSCALE_ALPHA", 2}, {"RGB_ALPHA", 4},
    };
    const std::string depthText = "PAM depth " + std::to_string(depth);
    const std::string shown = type.substr(0, 32); // the file's own text, kept short
    if (type.empty())
        return depth >= 1 && depth <= 4 ? static_cast<int>(depth)
                                        : Refuse(depthText + " without a tuple type is not supported", reason);
    for (const auto& known : kTypes)
        if (type == known.type)
            return depth == known.channels ? known.channels
                                           : Refuse(depthText + " does not fit tuple type " + shown, reason);
    return Refuse("PAM tuple type " + shown + " is not supported", reason);
}

// P7: lines of a keyword and its value up to ENDHDR; the raster follows ENDHDR's line.
int ReadPamHeader(const ImageBytes& in, PnmLayout& layout, std::string& reason)
{
    layout.name = "PAM";
    // xv's thumbnails share PAM's magic number.
    if (in.Starts("P7 332"))
        return Refuse("xv thumbnail (P7 332) is not supported", reason);
    long long depth = -1;
    std::string type;
    size_t at = 2;
    for (;;)
    {
        SkipBlanksAndComments(in, at);
        const size_t start = at;
        while (in.Has(at, 1) && !IsBlank(in.data[at]))
            ++at;
        if (!in.Has(at, 1))
            return Refuse("PAM header truncated", reason);
        const std::string keyword(in.data + start, in.data + at);
        if (keyword == "ENDHDR")
            break;
        if (keyword == "TUPLTYPE")
        {
            // Further TUPLTYPE lines add to it.
            type += (type.empty() ? "" : " ") + ReadLineValue(in, at);
            continue;
        }
        long long* const fields[] = {&layout.width, &layout.height, &depth, &layout.maxval};
        static const char* const kKeywords[] = {"WIDTH", "HEIGHT", "DEPTH", "MAXVAL"};
        const auto known = std::find(std::begin(kKeywords), std::end(kKeywords), keyword);
        if (known == std::end(kKeywords))
            return Refuse("PAM header damaged", reason);
        long long& field = *fields[known - std::begin(kKeywords)];
        field = ReadNumber(in, at);
        if (field < 0)
            return HeaderFieldFailure(field, layout.name, reason);
    }
    while (in.Has(at, 1) && in.data[at] != '\n')
        ++at;
    if (!in.Has(at, 1))
        return Refuse("PAM header truncated", reason);
    layout.raster = at + 1;
    if (layout.width < 0 || layout.height < 0 || depth < 0 || layout.maxval < 0)
        return Refuse("PAM header lacks its WIDTH, HEIGHT, DEPTH or MAXVAL", reason);
    layout.channels = ChannelsOfTupleType(type, depth, reason);
    return layout.channels < 0 ? -1 : 0;
}

// The bytes the smallest raster of this layout takes: whole rows for raw samples (a row of PBM in whole bytes),
// for plain ones a digit a sample and a blank between two (PBM: a character a pixel, blanks optional).
uint64_t SmallestRaster(const PnmLayout& layout)
{
    const uint64_t pixels = static_cast<uint64_t>(layout.width) * layout.height;
    const uint64_t samples = pixels * layout.channels;
    if (layout.plain)
        return layout.bits ? pixels : 2 * samples - 1;
    if (layout.bits)
        return (static_cast<uint64_t>(layout.width) + 7) / 8 * layout.height;
    return samples * (layout.maxval > 255 ? 2 : 1);
}

// Every sample value brought to 8 bits, rounded; PBM's 1 is black.
std::vector<unsigned char> Levels(const PnmLayout& layout)
{
    if (layout.bits)
        return {255, 0};
    // (v x 255 + maxval / 2) / maxval for each v in turn, carried on from the last without a division: a 16-bit
    // file's table costs less than a division a sample would.
    std::vector<unsigned char> levels(layout.maxval + 1);
    long long level = 0, rest = layout.maxval / 2;
    for (unsigned char& out : levels)
    {
        out = static_cast<unsigned char>(level);
        for (rest += 255; rest >= layout.maxval; rest -= layout.maxval)
            ++level;
    }
    return levels;
}

// Fills the started image from next(), which gives each sample in turn, or kEnded or kNotNumber.
template <typename NextSample>
int FillImage(const PnmLayout& layout, NextSample next, DecodedImage& image, std::string& reason)
{
    const std::vector<unsigned char> levels = Levels(layout);
    for (unsigned char& out : image.pixels)
    {
        const long long value = next();
        if (value == kEnded)
            return Refuse(layout.name + " data truncated", reason);
        if (value == kNotNumber)
            return Refuse(layout.name + " plain data damaged", reason);
        if (value > layout.maxval)
            return Refuse(layout.name + " sample above its maxval", reason);
        out = levels[value];
    }
    return 0;
}

int ReadRaster(const ImageBytes& in, const PnmLayout& layout, DecodedImage& image, std::string& reason)
{
    size_t at = layout.raster;
    if (layout.plain && layout.bits)
        return FillImage(
            layout,
            [&]() -> long long {
                SkipBlanksAndComments(in, at);
                if (!in.Has(at, 1))
                    return kEnded;
                const unsigned char c = in.data[at++];
                return c == '0' || c == '1' ? c - '0' : kNotNumber;
            },
            image, reason);
    if (layout.plain)
        return FillImage(layout, [&] { return ReadNumber(in, at); }, image, reason);
    // Raw: the whole raster is there (SmallestRaster).
    if (layout.bits)
    {
        const size_t rowBytes = (static_cast<size_t>(layout.width) + 7) / 8;
        size_t column = 0;
        return FillImage(
            layout,
            [&]() -> long long {
                const long long bit = in.data[at + column / 8] >> (7 - column % 8) & 1;
                if (++column == static_cast<size_t>(layout.width))
                {
                    column = 0;
                    at += rowBytes;
                }
                return bit;
            },
            image, reason);
    }
    if (layout.maxval > 255)
        return FillImage(
            layout,
            [&]() -> long long {
                at += 2;
                return in.BigU16(at - 2);
            },
            image, reason);
    return FillImage(layout, [&]() -> long long { return in.data[at++]; }, image, reason);
}
}

bool IsPnm(const ImageBytes& in)
{
    return in.Has(0, 2) && in.data[0] == 'P' && in.data[1] >= '1' && in.data[1] <= '7';
}

int DecodePnm(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    PnmLayout layout;
    if ((in.data[1] == '7' ? ReadPamHeader(in, layout, reason) : ReadNetpbmHeader(in, layout, reason)) != 0)
        return -1;
    if (CheckImageSize(layout.width, layout.height, maxSide, reason) != 0)
        return -1;
    if (layout.maxval < 1 || layout.maxval > kLargestMaxval)
        return Refuse(layout.name + " maxval " + std::to_string(layout.maxval) + " outside 1 to 65535", reason);
    if (SmallestRaster(layout) > in.size - layout.raster)
        return Refuse(layout.name + " data truncated", reason);
    StartImage(static_cast<int>(layout.width), static_cast<int>(layout.height), layout.channels, image);
    return ReadRaster(in, layout, image, reason);
}
