#pragma once
#include <glad/gl.h>

// One OpenGL 2D texture name (0 = none), deleted by the destructor.
class Texture
{
public:
    Texture();
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Reads the image file at path and gives texture a new GL texture holding it, left bound to GL_TEXTURE_2D.
    // 0 on success; -1 after an Error line, with texture->mId untouched.
    static int Load(const char* path, Texture* texture);

    GLuint mId;
};
