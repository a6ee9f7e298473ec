#include "ImageTexture.h"

#include <climits>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO // images arrive in memory, read through SDL
#include <stb_image.h>

namespace
{
const char* gLastResult = "no image loaded yet";

struct PixelFormat
{
    GLint internalFormat;
    GLenum format;
    GLint swizzle[4];
};

// The image keeps its own channel count. Grey and grey-alpha images sample as grey (and alpha), not as red.
const PixelFormat kFormats[4] = {
    {GL_R8, GL_RED, {GL_RED, GL_RED, GL_RED, GL_ONE}},
    {GL_RG8, GL_RG, {GL_RED, GL_RED, GL_RED, GL_GREEN}},
    {GL_RGB8, GL_RGB, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}},
    {GL_RGBA8, GL_RGBA, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
};

GLuint Upload(const unsigned char* pixels, int width, int height, int channels)
{
    const PixelFormat& format = kFormats[channels - 1];
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);

    // Decoded rows are tightly packed, which for 1 to 3 channels need not be a multiple of 4 bytes.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, format.internalFormat, width, height, 0, format.format, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);

    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, format.swizzle);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glGenerateMipmap(GL_TEXTURE_2D);
    return name;
}
}

GLuint ImageTexture::CreateFromMemory(const unsigned char* data, size_t size)
{
    if (size == 0 || size > static_cast<size_t>(INT_MAX))
    {
        gLastResult = "image data empty or too large";
        return 0;
    }
    int width = 0, height = 0, channels = 0;
    stbi_set_flip_vertically_on_load(0);
    unsigned char* pixels = stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels, 0);
    if (pixels == nullptr)
    {
        gLastResult = stbi_failure_reason();
        return 0;
    }
    // A texture GL cannot hold would come out incomplete: black, with no word of why.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    GLuint name = 0;
    if (width > maxSize || height > maxSize)
        gLastResult = "image larger than the largest texture OpenGL supports";
    else
        name = Upload(pixels, width, height, channels);
    stbi_image_free(pixels);
    return name;
}

const char* ImageTexture::LastResult()
{
    return gLastResult;
}
