#include "WebpDecoder.h"

#include <webp/demux.h>

namespace
{
constexpr size_t kChunk = 12; // the first chunk's header, after "RIFF", the size and "WEBP"

// The canvas sides of a lossy, lossless or extended file, from its first chunk; false when they are not there.
bool ReadSides(const ImageBytes& in, long long& width, long long& height)
{
    const unsigned char* chunk = in.data + kChunk;
    if (!in.Has(kChunk, 18))
        return false;
    if (std::memcmp(chunk, "VP8 ", 4) == 0)
    {
        // Frame tag, start code, then 14-bit sides.
        width = in.U16(kChunk + 14) & 0x3FFF;
        height = in.U16(kChunk + 16) & 0x3FFF;
        return true;
    }
    if (std::memcmp(chunk, "VP8L", 4) == 0)
    {
        const uint32_t bits = in.U32(kChunk + 9);
        width = (bits & 0x3FFF) + 1;
        height = (bits >> 14 & 0x3FFF) + 1;
        return true;
    }
    if (std::memcmp(chunk, "VP8X", 4) == 0)
    {
        // 24-bit sides less one.
        width = (in.U16(kChunk + 12) | in.data[kChunk + 14] << 16) + 1;
        height = (in.U16(kChunk + 15) | in.data[kChunk + 17] << 16) + 1;
        return true;
    }
    return false;
}

// A canvas this large whose first frame covers less than 1/kCoverage of it is refused: libwebp keeps two RGBA
// canvases besides the image, whatever little the frame fills.
constexpr long long kLargeCanvas = 4096LL * 4096;
constexpr long long kCoverage = 64;

int DemuxFailure(WebPDemuxState state, std::string& reason)
{
    return Refuse(state == WEBP_DEMUX_PARSE_ERROR ? "WebP data damaged" : "WebP data truncated", reason);
}

// The demuxed file's canvas, which must be the one its first chunk gave, and its first frame: which channels the
// image takes, or -1 with the reason.
int ChannelsOfCanvas(WebPDemuxer* demux, long long width, long long height, std::string& reason)
{
    if (WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH) != width || WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT) != height)
        return Refuse("WebP data damaged", reason);
    WebPIterator frame;
    if (WebPDemuxGetFrame(demux, 1, &frame) == 0)
        return Refuse("WebP holds no frame", reason);
    const bool covers = frame.x_offset == 0 && frame.y_offset == 0 && frame.width == width && frame.height == height;
    const bool alpha = (WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ALPHA_FLAG) != 0 || frame.has_alpha != 0;
    const long long frameArea = static_cast<long long>(frame.width) * frame.height;
    const std::string frameSides = std::to_string(frame.width) + " x " + std::to_string(frame.height);
    WebPDemuxReleaseIterator(&frame);
    if (width * height > kLargeCanvas && frameArea * kCoverage < width * height)
        return Refuse("WebP canvas of " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels far beyond its first frame of " + frameSides + " is not supported",
                      reason);
    return alpha || !covers ? 4 : 3;
}

// The animation decoder's first canvas, RGBA rows, into the started image.
int DecodeFirstCanvas(const WebPData& data, DecodedImage& image, std::string& reason)
{
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    const int decoded = decoder != nullptr ? WebPAnimDecoderGetNext(decoder, &canvas, &timestamp) : 0;
    if (decoded != 0)
    {
        const size_t pixels = static_cast<size_t>(image.width) * image.height;
        for (size_t i = 0; i < pixels; ++i)
            std::memcpy(&image.pixels[i * image.channels], canvas + 4 * i, image.channels);
    }
    WebPAnimDecoderDelete(decoder);
    return decoded != 0 ? 0 : Refuse("WebP frame damaged", reason);
}
}

bool IsWebp(const ImageBytes& in)
{
    return in.Starts("RIFF") && in.Has(8, 4) && std::memcmp(in.data + 8, "WEBP", 4) == 0;
}

int DecodeWebp(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    long long width = 0, height = 0;
    if (!ReadSides(in, width, height))
        return Refuse("WebP header truncated or of an unknown kind", reason);
    if (CheckImageSize(width, height, maxSide, reason) != 0)
        return -1;
    // The demuxer walks the chunks without decoding: a file cut short or a chunk out of place is refused before
    // any canvas is allocated.
    const WebPData data = {in.data, in.size};
    WebPDemuxState state = WEBP_DEMUX_PARSING_HEADER;
    WebPDemuxer* demux = WebPDemuxPartial(&data, &state);
    const bool whole = demux != nullptr && state == WEBP_DEMUX_DONE;
    const int channels = whole ? ChannelsOfCanvas(demux, width, height, reason) : DemuxFailure(state, reason);
    WebPDemuxDelete(demux);
    if (channels < 0)
        return -1;
    StartImage(static_cast<int>(width), static_cast<int>(height), channels, image);
    return DecodeFirstCanvas(data, image, reason);
}
