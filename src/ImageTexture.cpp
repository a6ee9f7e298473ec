#include "ImageTexture.h"

#include <string>

#include "image/ImageDecoder.h"

namespace
{
std::string gLastResult = "no image loaded yet";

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

GLuint Upload(const DecodedImage& image)
{
    const PixelFormat& format = kFormats[image.channels - 1];
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);

    // Decoded rows are tightly packed, which for 1 to 3 channels need not be a multiple of 4 bytes.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, format.internalFormat, image.width, image.height, 0, format.format,
                 GL_UNSIGNED_BYTE, image.pixels.data());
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
    // A texture GL cannot hold would come out incomplete: black, with no word of why.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    DecodedImage image;
    if (DecodeImage(data, size, maxSize, image, gLastResult) != 0)
        return 0;
    return Upload(image);
}

const char* ImageTexture::LastResult()
{
    return gLastResult.c_str();
}
