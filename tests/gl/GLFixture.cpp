#include "GLFixture.h"

#include "OffscreenGL.h"

namespace
{
OffscreenGL& TheRig()
{
    static OffscreenGL rig = CreateOffscreenGL(GLTest::kWidth, GLTest::kHeight);
    return rig;
}
}

bool GLTest::InitVideo()
{
    return InitOffscreenVideo();
}

SDL_Window* GLTest::RigWindow()
{
    return TheRig().window;
}

SDL_GLContext GLTest::RigContext()
{
    return TheRig().context;
}

void GLTest::SetUp()
{
    OffscreenGL& rig = TheRig();
    ASSERT_NE(rig.context, nullptr) << "no OpenGL context: " << SDL_GetError();
    ASSERT_EQ(SDL_GL_MakeCurrent(rig.window, rig.context), 0) << SDL_GetError();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kWidth, kHeight);
    while (glGetError() != GL_NO_ERROR)
    {
    }
}

void GLTest::TearDown()
{
    // A test may have made another context current.
    if (RigContext() != nullptr)
        SDL_GL_MakeCurrent(RigWindow(), RigContext());
}

std::vector<Rgba> GLTest::ReadPixels(int x, int y, int width, int height)
{
    std::vector<Rgba> pixels(static_cast<size_t>(width) * height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

Rgba GLTest::ReadPixel(int x, int y)
{
    return ReadPixels(x, y, 1, 1)[0];
}

std::vector<float> GLTest::ReadTextureRed(unsigned texture, int width, int height)
{
    std::vector<float> values(static_cast<size_t>(width) * height);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, values.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return values;
}
