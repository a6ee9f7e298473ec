#pragma once
#include <glad/gl.h>

#include <cstddef>

// Turns an encoded image held in memory into a new GL 2D texture: the format is taken from the content, the
// image keeps its own channel count and orientation, wraps repeat, magnifies linearly and carries a full mipmap
// chain. The texture is left bound to GL_TEXTURE_2D of the active unit.
class ImageTexture
{
public:
    // The new texture name, or 0 with the reason in LastResult().
    static GLuint CreateFromMemory(const unsigned char* data, size_t size);
    // Why the last CreateFromMemory returned 0.
    static const char* LastResult();
};
