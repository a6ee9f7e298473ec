#include "GifDecoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <vector>

namespace
{
struct GifReader
{
    ImageBytes in;
    size_t at;
};

// giflib asks for a count of bytes; fewer than that at the end of the data is its read failure.
int ReadGifBytes(GifFileType* gif, GifByteType* out, int count)
{
    GifReader* reader = static_cast<GifReader*>(gif->UserData);
    const size_t length = std::min(static_cast<size_t>(std::max(count, 0)), reader->in.size - reader->at);
    std::memcpy(out, reader->in.data + reader->at, length);
    reader->at += length;
    return static_cast<int>(length);
}

// giflib's own text, but where the data ended: it speaks of a file, or of no screen descriptor when the screen's
// colour map is cut.
std::string GifReason(int error)
{
    if (error == D_GIF_ERR_READ_FAILED || error == D_GIF_ERR_NO_SCRN_DSCR)
        return "GIF data truncated";
    const char* text = GifErrorString(error);
    return text != nullptr ? text : "GIF data damaged";
}

// Passes over the records before the first frame and reads its descriptor. A graphics control extension among
// them gives the frame's transparent index.
int ReadFrameStart(GifFileType* gif, int& transparent, std::string& reason)
{
    for (;;)
    {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return Refuse(GifReason(gif->Error), reason);
        if (type == IMAGE_DESC_RECORD_TYPE)
        {
            if (DGifGetImageDesc(gif) == GIF_ERROR)
                return Refuse(GifReason(gif->Error), reason);
            return 0;
        }
        if (type == TERMINATE_RECORD_TYPE)
            return Refuse("GIF holds no image", reason);
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
            return Refuse(GifReason(gif->Error), reason);
        GraphicsControlBlock control;
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr &&
            DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
            transparent = control.TransparentColor;
        while (block != nullptr)
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                return Refuse(GifReason(gif->Error), reason);
    }
}

// The frame's colours as RGBA, its transparent index transparent black.
struct Palette
{
    int count;
    unsigned char colours[256][4];
};

int MakePalette(const GifFileType* gif, int transparent, Palette& palette, std::string& reason)
{
    const ColorMapObject* map = gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap;
    if (map == nullptr)
        return Refuse("GIF frame has no colour map", reason);
    palette.count = std::min(map->ColorCount, 256);
    for (int i = 0; i < palette.count; ++i)
    {
        const GifColorType& c = map->Colors[i];
        const bool clear = i == transparent;
        palette.colours[i][0] = clear ? 0 : c.Red;
        palette.colours[i][1] = clear ? 0 : c.Green;
        palette.colours[i][2] = clear ? 0 : c.Blue;
        palette.colours[i][3] = clear ? 0 : 255;
    }
    return 0;
}

// A picture beyond this many pixels (16 MiB as RGBA) that dwarfs its frame is the frame alone.
constexpr uint64_t kScreenAlwaysKept = 2048 * 2048;
constexpr uint64_t kMostScreenPerFramePixel = 4;

// The frame's rows as they arrive, and the picture row each belongs to: interlaced ones come every 8th from row 0,
// every 8th from row 4, every 4th from row 2, then every 2nd from row 1. The buffer grows with the rows, so a frame
// cut short holds no more than its data gave.
int ReadFrameRows(GifFileType* gif, std::vector<GifPixelType>& indices, std::vector<int>& rows, std::string& reason)
{
    static const int kStarts[] = {0, 4, 2, 1};
    static const int kSteps[] = {8, 8, 4, 2};
    const GifImageDesc& frame = gif->Image;
    for (int pass = frame.Interlace ? 0 : 3; pass < 4; ++pass)
    {
        const int step = frame.Interlace ? kSteps[pass] : 1;
        for (int y = frame.Interlace ? kStarts[pass] : 0; y < frame.Height; y += step)
        {
            indices.resize(indices.size() + frame.Width);
            if (DGifGetLine(gif, indices.data() + indices.size() - frame.Width, frame.Width) == GIF_ERROR)
                return Refuse(GifReason(gif->Error), reason);
            rows.push_back(y);
        }
    }
    return 0;
}

// The picture is the logical screen with the frame in its place, unless the screen is both large and far beyond
// the frame: then the frame alone, the screen around it being transparent black and nothing else.
bool KeepsScreen(const GifFileType* gif)
{
    const uint64_t screen = static_cast<uint64_t>(gif->SWidth) * gif->SHeight;
    const uint64_t frame = static_cast<uint64_t>(gif->Image.Width) * gif->Image.Height;
    return screen <= kScreenAlwaysKept || screen <= kMostScreenPerFramePixel * frame;
}

// The frame's rows into the picture, each index through the palette.
void PlaceRows(const std::vector<GifPixelType>& indices, const std::vector<int>& rows, const Palette& palette,
               int left, int top, DecodedImage& image)
{
    const size_t width = indices.size() / rows.size();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        unsigned char* out =
            image.pixels.data() + (static_cast<size_t>(top + rows[i]) * image.width + left) * image.channels;
        for (size_t x = 0; x < width; ++x, out += image.channels)
            std::memcpy(out, palette.colours[indices[i * width + x]], image.channels);
    }
}

int ReadGif(GifFileType* gif, int maxSide, DecodedImage& image, std::string& reason)
{
    if (CheckImageSize(gif->SWidth, gif->SHeight, maxSide, reason) != 0)
        return -1;
    int transparent = NO_TRANSPARENT_COLOR;
    if (ReadFrameStart(gif, transparent, reason) != 0)
        return -1;
    const GifImageDesc& frame = gif->Image;
    if (frame.Width <= 0 || frame.Height <= 0)
        return Refuse("GIF frame holds no pixels", reason);
    if (frame.Left < 0 || frame.Top < 0 || frame.Left + frame.Width > gif->SWidth ||
        frame.Top + frame.Height > gif->SHeight)
        return Refuse("GIF frame reaches past its screen", reason);
    Palette palette;
    std::vector<GifPixelType> indices;
    std::vector<int> rows;
    if (MakePalette(gif, transparent, palette, reason) != 0 || ReadFrameRows(gif, indices, rows, reason) != 0)
        return -1;
    if (std::any_of(indices.begin(), indices.end(), [&](GifPixelType i) { return i >= palette.count; }))
        return Refuse("GIF pixel outside its colour map", reason);
    const bool screen = KeepsScreen(gif);
    const bool covers = !screen || (frame.Width == gif->SWidth && frame.Height == gif->SHeight);
    StartImage(screen ? gif->SWidth : frame.Width, screen ? gif->SHeight : frame.Height,
               transparent != NO_TRANSPARENT_COLOR || !covers ? 4 : 3, image);
    PlaceRows(indices, rows, palette, screen ? frame.Left : 0, screen ? frame.Top : 0, image);
    return 0;
}

}

bool IsGif(const ImageBytes& in)
{
    return in.Starts("GIF87a") || in.Starts("GIF89a");
}

int DecodeGif(const ImageBytes& in, int maxSide, DecodedImage& image, std::string& reason)
{
    GifReader reader = {in, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadGifBytes, &error);
    if (gif == nullptr)
        return Refuse(GifReason(error), reason);
    const int result = ReadGif(gif, maxSide, image, reason);
    DGifCloseFile(gif, &error);
    return result;
}
