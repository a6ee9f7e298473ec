#include "TiffSource.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
tmsize_t ReadSource(thandle_t handle, void* out, tmsize_t count)
{
    TiffSource* source = static_cast<TiffSource*>(handle);
    const uint64_t left = source->at < source->in.size ? source->in.size - source->at : 0;
    const size_t length = static_cast<size_t>(std::min<uint64_t>(std::max<tmsize_t>(count, 0), left));
    if (length == 0)
        return 0;
    std::memcpy(out, source->in.data + source->at, length);
    source->at += length;
    return static_cast<tmsize_t>(length);
}

tmsize_t WriteNothing(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t SeekSource(thandle_t handle, toff_t offset, int whence)
{
    TiffSource* source = static_cast<TiffSource*>(handle);
    const uint64_t from = whence == SEEK_CUR ? source->at : whence == SEEK_END ? source->in.size : 0;
    source->at = from + offset;
    return source->at;
}

int CloseSource(thandle_t)
{
    return 0;
}

toff_t SourceSize(thandle_t handle)
{
    return static_cast<TiffSource*>(handle)->in.size;
}

int MapSource(thandle_t handle, void** base, toff_t* size)
{
    const TiffSource* source = static_cast<TiffSource*>(handle);
    *base = const_cast<unsigned char*>(source->in.data);
    *size = source->in.size;
    return 1;
}

void UnmapSource(thandle_t, void*, toff_t)
{
}

int KeepTiffError(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    TiffSource* source = static_cast<TiffSource*>(user);
    if (source->error.empty())
    {
        char text[256];
        std::vsnprintf(text, sizeof text, format, args);
        source->error = module != nullptr ? std::string(module) + ": " + text : text;
    }
    return 1;
}

// libjpeg's warnings mean made-up pixels (data cut short or corrupt), as they do for JPEG files: they fail the
// decode. libtiff's own warnings are about tags it passes over.
int KeepJpegWarning(TIFF* tiff, void* user, const char* module, const char* format, va_list args)
{
    if (module != nullptr && std::strcmp(module, "JPEGLib") == 0)
        return KeepTiffError(tiff, user, module, format, args);
    return 1;
}

}

// The handlers of this file alone, which keep each decode's text its own and, returning 1, keep the messages from
// libtiff's process-wide handlers (stderr), which are left as they are for any other user of libtiff.
TIFF* OpenTiff(TiffSource& source)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepTiffError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options, KeepJpegWarning, &source);
    TIFF* tiff = TIFFClientOpenExt("TIFF", "r", &source, ReadSource, WriteNothing, SeekSource, CloseSource,
                                   SourceSize, MapSource, UnmapSource, options);
    TIFFOpenOptionsFree(options);
    return tiff;
}

std::string TiffReason(const TiffSource& source, const char* otherwise)
{
    return source.error.empty() ? otherwise : source.error;
}
