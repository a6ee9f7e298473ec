#include "JpegDecoder.h"

#include <turbojpeg.h>

#include <algorithm>
#include <vector>

namespace
{
// Of the frame header and the first scan header, what the least entropy-coded data depends on.
struct JpegComponent
{
    unsigned id;
    unsigned h; // sampling factors
    unsigned v;
};

struct JpegLayout
{
    unsigned marker = 0; // the frame's start-of-frame code
    uint64_t width = 0;
    uint64_t height = 0;
    std::vector<JpegComponent> components;
    std::vector<unsigned> scanIds; // the first scan's components
    size_t scanData = 0;           // where its entropy-coded data starts
};

bool IsFrameStart(unsigned marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

void ReadFrame(const ImageBytes& in, size_t at, size_t length, JpegLayout& layout)
{
    if (length < 6)
        return;
    layout.height = in.BigU16(at + 1);
    layout.width = in.BigU16(at + 3);
    layout.components.clear();
    for (size_t c = at + 6; c + 3 <= at + length; c += 3)
        layout.components.push_back({in.data[c], static_cast<unsigned>(in.data[c + 1] >> 4), in.data[c + 1] & 15u});
}

void ReadScan(const ImageBytes& in, size_t at, size_t length, JpegLayout& layout)
{
    const size_t count = length > 0 ? in.data[at] : 0;
    for (size_t c = 0; c < count && 1 + 2 * c < length; ++c)
        layout.scanIds.push_back(in.data[at + 1 + 2 * c]);
}

// The markers up to the first scan's header: false when they do not lead to one (libjpeg-turbo then says why).
bool ReadLayout(const ImageBytes& in, JpegLayout& layout)
{
    size_t at = 2;
    while (in.Has(at, 4))
    {
        const unsigned marker = in.data[at + 1];
        if (in.data[at] != 0xFF || marker == 0xFF)
        {
            ++at; // stray bytes, which libjpeg-turbo passes over with a warning, or a fill byte
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
        {
            at += 2; // no length
            continue;
        }
        const size_t length = in.BigU16(at + 2);
        if (length < 2 || !in.Has(at + 2, length))
            return false;
        if (IsFrameStart(marker))
        {
            layout.marker = marker;
            ReadFrame(in, at + 4, length - 2, layout);
        }
        if (marker == 0xDA)
        {
            ReadScan(in, at + 4, length - 2, layout);
            layout.scanData = at + 2 + length;
            return layout.marker != 0;
        }
        at += 2 + length;
    }
    return false;
}

// The 8 x 8 blocks of the first scan's components. A component of the frame's largest sampling factors has one
// for each 8 x 8 pixels; one of smaller factors fewer in proportion.
uint64_t ScanBlocks(const JpegLayout& layout)
{
    unsigned hMax = 0, vMax = 0;
    for (const JpegComponent& c : layout.components)
    {
        hMax = std::max(hMax, c.h);
        vMax = std::max(vMax, c.v);
    }
    uint64_t blocks = 0;
    for (const JpegComponent& c : layout.components)
        if (hMax != 0 && vMax != 0 &&
            std::find(layout.scanIds.begin(), layout.scanIds.end(), c.id) != layout.scanIds.end())
        {
            const uint64_t columns = (layout.width * c.h + hMax - 1) / hMax;
            const uint64_t rows = (layout.height * c.v + vMax - 1) / vMax;
            blocks += (columns + 7) / 8 * ((rows + 7) / 8);
        }
    return blocks;
}

// The markers from `at` on, through each scan's entropy-coded data (where 0xFF is followed by 0 or a restart code)
// and the segments between scans, must reach the end-of-image marker. Without it the file is cut short, which
// libjpeg-turbo would find only once the picture was allocated; it warns on a missing end, and warnings refuse.
int CheckEnd(const ImageBytes& in, size_t at, std::string& reason)
{
    while (in.Has(at, 2))
    {
        const unsigned marker = in.data[at + 1];
        if (in.data[at] != 0xFF || marker == 0xFF)
            ++at;
        else if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            at += 2;
        else if (marker == 0xD9)
            return 0;
        else if (!in.Has(at + 2, 2))
            break;
        else if (in.BigU16(at + 2) < 2)
            return Refuse("JPEG marker segment shorter than its length field", reason);
        else
            at += 2 + in.BigU16(at + 2);
    }
    return Refuse("JPEG data truncated", reason);
}

// Data too short for the picture is refused before its pixels are allocated. The first scan codes every block of
// its components: a sequential Huffman scan at least a DC code and an end-of-block code, of at least a bit each; the
// first scan of a progressive file (DC coefficients) at least one code. Arithmetic coding can take less than a bit
// a block, a flat picture far less, so no bound holds for it: it is held to a bit a block.
int CheckScanData(const ImageBytes& in, std::string& reason)
{
    JpegLayout layout;
    if (!ReadLayout(in, layout))
        return 0;
    const bool arithmetic = layout.marker >= 0xC9;
    const bool progressive = (layout.marker & 3) == 2; // C2, C6, CA, CE
    const uint64_t leastBits = ScanBlocks(layout) * (arithmetic || progressive ? 1 : 2);
    if (in.size - layout.scanData >= (leastBits + 7) / 8)
        return CheckEnd(in, layout.scanData, reason);
    return Refuse(arithmetic ? "arithmetic-coded JPEG data of less than a bit for every 8 x 8 block is not supported"
                             : "JPEG data truncated",
                  reason);
}

int ReadJpeg(tjhandle decoder, const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    const unsigned long size = in.size;
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(decoder, in.data, size, &width, &height, &subsampling, &colourspace) != 0)
        return Refuse(tjGetErrorStr2(decoder), reason);
    if (CheckImageSize(width, height, maxSide, reason) != 0 || CheckScanData(in, reason) != 0)
        return -1;
    const bool grey = colourspace == TJCS_GRAY;
    // libjpeg-turbo gives CMYK (stored as such or as YCCK) only as CMYK, turned to RGB here.
    const bool cmyk = colourspace == TJCS_CMYK || colourspace == TJCS_YCCK;
    StartImage(width, height, grey ? 1 : cmyk ? 4 : 3, image);
    // A warning fails too: a truncated or corrupt stream would leave part of the picture made up. The scan limit
    // keeps a progressive file of endless tiny scans from taking minutes.
    if (tjDecompress2(decoder, in.data, size, image.pixels.data(), width, 0, height,
                      grey ? TJPF_GRAY : cmyk ? TJPF_CMYK : TJPF_RGB, TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0)
        return Refuse(tjGetErrorStr2(decoder), reason);
    // CMYK JPEGs hold their inks inverted (Adobe's convention, which every writer follows).
    if (cmyk)
        InksToRgb(image, true);
    return 0;
}

}

bool IsJpeg(const ImageBytes& in)
{
    return in.Has(0, 3) && in.data[0] == 0xFF && in.data[1] == 0xD8 && in.data[2] == 0xFF;
}

int DecodeJpeg(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    tjhandle decoder = tjInitDecompress();
    if (decoder == nullptr)
        return Refuse(tjGetErrorStr2(nullptr), reason);
    const int result = ReadJpeg(decoder, in, maxSide, image, reason);
    tjDestroy(decoder);
    return result;
}
