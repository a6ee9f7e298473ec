/*
 * Owns the GL context and draws a scene graph with one current program, plus text in window
 * coordinates. Init must succeed before anything is drawn, since it creates the context, loads the
 * GL functions and sets the depth, culling and blending state. UseShader picks the scene program;
 * SetView and SetProjection store their matrix and pass it to that program, and DrawScene adds a
 * model matrix per node. DrawText switches to its own program and then back.
 */
#include "Renderer.h"

#include <glad/gl.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "DynamicText.h"
#include "FontAtlas.h"
#include "Logger.h"
#include "Mesh.h"
#include "SceneGraphNode.h"
#include "Texture.h"
#include "Window.h"

namespace
{
const char* const kTag = "Renderer";

const char* GLText(GLenum name)
{
    return reinterpret_cast<const char*>(glGetString(name));
}
}

// With no current program yet, the matrix setters only store their values.
Renderer::Renderer(Window* window)
    : mWindow(window), mContext(nullptr), mWhiteTexture(0), mView(1.0f), mProjection(1.0f),
      mCurrentShader(nullptr)
{
}

Renderer::~Renderer()
{
    // The program goes while its context is still current; the white texture ends with the context.
    mTextShader.Release();
    if (mContext != nullptr)
        SDL_GL_DeleteContext(mContext);
}

int Renderer::Init()
{
    Logger* logger = Logger::Instance();
    mContext = SDL_GL_CreateContext(mWindow->mSdlWindow);
    if (mContext == nullptr)
    {
        logger->Log(LogLevel::Error, kTag, "Unable to create OpenGL context: %s", SDL_GetError());
        return -1;
    }
    // The loader needs a current context, which SDL_GL_CreateContext has just provided; no GL
    // function may be called before this succeeds.
    if (gladLoadGL(reinterpret_cast<GLADloadfunc>(SDL_GL_GetProcAddress)) == 0)
    {
        logger->Log(LogLevel::Error, kTag, "Failed to load OpenGL");
        return -1;
    }
    logger->Log(LogLevel::Info, kTag, "OpenGL context initialized");
    logger->Log(LogLevel::Info, kTag, "Vendor:   %s", GLText(GL_VENDOR));
    logger->Log(LogLevel::Info, kTag, "Renderer: %s", GLText(GL_RENDERER));
    logger->Log(LogLevel::Info, kTag, "Version:  %s", GLText(GL_VERSION));

    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(mWindow->mSdlWindow, &width, &height);
    glViewport(0, 0, width, height);

    glEnable(GL_DEPTH_TEST);
    // Equal depth passes, so a later draw at the same depth, such as text over its shadow, still
    // shows.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    CreateWhiteTexture();
    return mTextShader.Load("shaders/Text.vert", "shaders/Text.frag") == 0 ? 0 : -1;
}

// Bound in place of a missing diffuse texture; one level with a non-mipmap filter is complete.
void Renderer::CreateWhiteTexture()
{
    const GLubyte white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    glGenTextures(1, &mWhiteTexture);
    glBindTexture(GL_TEXTURE_2D, mWhiteTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
}

// glUniform calls write to the program in use, so it is made current first and stays so. GL_FALSE
// fits glm's column-major storage.
void Renderer::UploadMatrix(const Shader& shader, int uniform, const glm::mat4& matrix)
{
    glUseProgram(shader.mProgram);
    glUniformMatrix4fv(shader.mUniforms[uniform], 1, GL_FALSE, glm::value_ptr(matrix));
}

void Renderer::SetView(const glm::mat4& view)
{
    mView = view;
    if (mCurrentShader != nullptr)
        UploadMatrix(*mCurrentShader, ShaderUniform::ViewMatrix, mView);
}

void Renderer::SetProjection(const glm::mat4& projection)
{
    mProjection = projection;
    if (mCurrentShader != nullptr)
        UploadMatrix(*mCurrentShader, ShaderUniform::ProjMatrix, mProjection);
}

// Only the pointer is kept, so the shader must outlive its use here. The stored view and
// projection are not uploaded; call SetView and SetProjection after switching to a program that
// lacks them.
void Renderer::UseShader(Shader* shader)
{
    mCurrentShader = shader;
    glUseProgram(shader->mProgram);
}

void Renderer::DrawScene(const SceneGraphNode& node)
{
    // A mesh reached before any program was made current has nothing to be drawn with.
    if (node.mMesh != nullptr && mCurrentShader != nullptr)
    {
        // Only the first texture of a node is used. An empty list, a null entry or a texture
        // without a GL name falls back to white.
        const Texture* diffuse = node.mTextures.empty() ? nullptr : node.mTextures[0];
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, diffuse != nullptr && diffuse->mId != 0 ? diffuse->mId : mWhiteTexture);
        // The scale acts in the node's own space; the children inherit the world matrix without it.
        UploadMatrix(*mCurrentShader, ShaderUniform::ModelMatrix,
                     node.mWorld * glm::scale(glm::mat4(1.0f), node.mScale));
        glUniform1i(mCurrentShader->mUniforms[ShaderUniform::TexDiffuse], 0);
        node.mMesh->Draw();
    }
    // Children are visited even when the node itself has no mesh, and after their parent is drawn.
    for (const SceneGraphNode& child : node.mChildren)
        DrawScene(child);
}

void Renderer::Clear()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Renderer::DrawText(const DynamicText& text, int x, int y, const glm::vec4& colour)
{
    if (text.mAtlas == nullptr)
        return;
    // One unit is one pixel of the configured window, origin top-left, y down; z 0 lies on the near plane.
    const glm::vec3 origin(static_cast<float>(x), static_cast<float>(y), 0.0f);
    const glm::mat4 model = glm::translate(glm::mat4(1.0f), origin);
    // Passing the height as bottom and 0 as top turns y downwards: in a window 600 high, y 0 maps
    // to +1 and y 600 to -1.
    const glm::mat4 projection = glm::ortho(0.0f, static_cast<float>(mWindow->mWidth),
                                            static_cast<float>(mWindow->mHeight), 0.0f, 0.0f, 1.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, text.mAtlas->mId);
    glUseProgram(mTextShader.mProgram);
    glUniform1i(mTextShader.mUniforms[ShaderUniform::TexFontAtlas], 0);
    glUniform4fv(mTextShader.mUniforms[ShaderUniform::TextColor], 1, glm::value_ptr(colour));
    glUniformMatrix4fv(mTextShader.mUniforms[ShaderUniform::ModelMatrix], 1, GL_FALSE, glm::value_ptr(model));
    glUniformMatrix4fv(mTextShader.mUniforms[ShaderUniform::ProjMatrix], 1, GL_FALSE, glm::value_ptr(projection));
    // A text without a vertex array has nothing to draw, but the scene program is still restored
    // below.
    if (text.mVao != 0)
    {
        glBindVertexArray(text.mVao);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(text.mVertexCount));
        glBindVertexArray(0);
    }
    // Puts the scene program back in use, so that drawing text between scene draws does not change
    // which one is current.
    if (mCurrentShader != nullptr)
        glUseProgram(mCurrentShader->mProgram);
}
