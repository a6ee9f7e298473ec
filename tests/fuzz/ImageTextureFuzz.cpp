// Image decoding through the texture layer: any bytes give either a texture with a real image in it or 0 with a
// reason.

#include <glad/gl.h>

#include <cstdint>
#include <cstring>

#include "FuzzCheck.h"
#include "ImageTexture.h"
#include "OffscreenGL.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (CreateOffscreenGL(64, 64).context == nullptr)
    {
        fprintf(stderr, "no OpenGL context: %s\n", SDL_GetError());
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GLuint texture = ImageTexture::CreateFromMemory(data, size);
    if (texture == 0)
    {
        const char* reason = ImageTexture::LastResult();
        FUZZ_CHECK(reason != nullptr && reason[0] != '\0');
        return 0;
    }
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    FUZZ_CHECK(width > 0 && height > 0);
    glDeleteTextures(1, &texture);
    return 0;
}
