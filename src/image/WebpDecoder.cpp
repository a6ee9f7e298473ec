#include "WebpDecoder.h"

#include <webp/decode.h>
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

// A canvas this large whose first frame covers less than 1/kCoverage of it is refused: the canvas is allocated
// whole, whatever little the frame fills.
constexpr long long kLargeCanvas = 4096LL * 4096;
constexpr long long kCoverage = 64;

constexpr int kLossy = 1; // WebPBitstreamFeatures::format

int DemuxFailure(WebPDemuxState state, std::string& reason)
{
    return Refuse(state == WEBP_DEMUX_PARSE_ERROR ? "WebP data damaged" : "WebP data truncated", reason);
}

// The channels of a canvas whose first frame is this: alpha where the file or the frame says so or where the
// frame leaves part of the canvas uncovered; or -1 with the reason.
int ChannelsOfCanvas(WebPDemuxer* demux, const WebPIterator& frame, long long width, long long height,
                     std::string& reason)
{
    const long long frameArea = static_cast<long long>(frame.width) * frame.height;
    if (width * height > kLargeCanvas && frameArea * kCoverage < width * height)
        return Refuse("WebP canvas of " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels far beyond its first frame of " + std::to_string(frame.width) + " x " +
                          std::to_string(frame.height) + " is not supported",
                      reason);
    const bool covers = frame.x_offset == 0 && frame.y_offset == 0 && frame.width == width && frame.height == height;
    const bool alpha = (WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ALPHA_FLAG) != 0 || frame.has_alpha != 0;
    return alpha || !covers ? 4 : 3;
}

// A lossy frame's data holds more than a bit for each 16 x 16 macroblock, its modes alone, which a key frame codes
// by fixed probabilities, take more; a lossless frame can take none for a picture of one colour.
bool FrameDataCanFill(const WebPIterator& frame)
{
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &features) != VP8_STATUS_OK ||
        features.format != kLossy)
        return true;
    const uint64_t macroblocks = (static_cast<uint64_t>(frame.width) + 15) / 16 * ((frame.height + 15) / 16);
    return frame.fragment.size * 8 >= macroblocks;
}

// The frame decoded by libwebp straight into its rectangle of the started image, the rest left transparent black.
// This is what libwebp's animation decoder makes of a first frame (a key frame: drawn on a cleared canvas without
// blending), without the two canvases of its own it would hold besides the image.
int DecodeFrameInto(const WebPIterator& frame, DecodedImage& image, std::string& reason)
{
    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0)
        return Refuse("libwebp of another version", reason);
    const size_t stride = static_cast<size_t>(image.width) * image.channels;
    config.output.colorspace = image.channels == 4 ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.pixels.data() + frame.y_offset * stride + frame.x_offset * image.channels;
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = (frame.height - 1) * stride + static_cast<size_t>(frame.width) * image.channels;
    const VP8StatusCode status = WebPDecode(frame.fragment.bytes, frame.fragment.size, &config);
    WebPFreeDecBuffer(&config.output);
    if (status == VP8_STATUS_UNSUPPORTED_FEATURE)
        return Refuse("WebP frame of a kind libwebp does not read", reason);
    return status == VP8_STATUS_OK ? 0 : Refuse("WebP frame damaged", reason);
}

// The demuxed file's canvas, which must be the one its first chunk gave, with its first frame on it.
int DecodeCanvas(WebPDemuxer* demux, long long width, long long height, DecodedImage& image, std::string& reason)
{
    if (WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH) != width || WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT) != height)
        return Refuse("WebP data damaged", reason);
    WebPIterator frame;
    if (WebPDemuxGetFrame(demux, 1, &frame) == 0)
        return Refuse("WebP holds no frame", reason);
    const int channels = FrameDataCanFill(frame)
                             ? ChannelsOfCanvas(demux, frame, width, height, reason)
                             : Refuse("WebP lossy frame data too short for " + std::to_string(frame.width) + " x " +
                                          std::to_string(frame.height) + " pixels",
                                      reason);
    if (channels > 0)
        StartImage(static_cast<int>(width), static_cast<int>(height), channels, image);
    const int result = channels > 0 ? DecodeFrameInto(frame, image, reason) : -1;
    WebPDemuxReleaseIterator(&frame);
    return result;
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
    const int result = whole ? DecodeCanvas(demux, width, height, image, reason) : DemuxFailure(state, reason);
    WebPDemuxDelete(demux);
    return result;
}
