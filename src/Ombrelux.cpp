#include "Ombrelux.h"

#include <initializer_list>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "Logger.h"
#include "SSAOKernel.h"
#include "SceneGraphNode.h"
#include "Window.h"

namespace
{
const char* const kTag = "Renderer";

// Two counter-clockwise triangles as a strip; texture coordinate (0, 0) at the bottom left of the screen.
constexpr QuadVertex kQuad[4] = {
    {-1.0f, 1.0f, 0.0f, 1.0f},
    {-1.0f, -1.0f, 0.0f, 0.0f},
    {1.0f, 1.0f, 1.0f, 1.0f},
    {1.0f, -1.0f, 1.0f, 0.0f},
};
static_assert(sizeof(kQuad) == 64, "the quad buffer holds four packed vertices");

// One byte per texel holds an occlusion value from 0 to 1 in steps of 1/255; sampling such a
// texture gives 0 for green and blue.
constexpr TargetFormat kOcclusionFormat = {GL_COLOR_ATTACHMENT0, GL_R8, GL_RED, GL_UNSIGNED_BYTE};

struct SamplerUnit
{
    // The unit is the plain index a sampler uniform expects, 0 and not GL_TEXTURE0.
    int uniform; // ShaderUniform index
    GLint unit;
};

// Acts on the texture bound to the active unit. GL's default minification filter wants mipmaps, so
// a one-level texture would be incomplete without the second call.
void SetSampling(GLint filter, GLint wrap)
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// One level, no contents; nearest sampling so that the full-screen passes read exact texels. Left bound.
void StoreTarget(GLuint texture, const TargetFormat& format, int width, int height)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    // With a null pointer no pixels are read, yet format and type must still suit the internal
    // format: GL rejects a depth texture described as colour.
    glTexImage2D(GL_TEXTURE_2D, 0, format.internalFormat, width, height, 0, format.format, format.type, nullptr);
    SetSampling(GL_NEAREST, GL_CLAMP_TO_EDGE);
}

// Checks the bound framebuffer and binds the default one again either way.
int FinishFramebuffer(const char* failure)
{
    // The status belongs to whatever is bound, so it has to be read before framebuffer 0 is bound
    // below.
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete)
        Logger::Instance()->Log(LogLevel::Error, kTag, "%s", failure);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete ? 0 : -1;
}

// Sampler values are stored in the program, so one call lasts until they are set again. The
// program must be in use for glUniform1i to reach it, and it stays in use afterwards.
void UseSamplerUnits(const Shader& shader, std::initializer_list<SamplerUnit> units)
{
    glUseProgram(shader.mProgram);
    for (const SamplerUnit& sampler : units)
        glUniform1i(shader.mUniforms[sampler.uniform], sampler.unit);
}

// The unit counts from 0 and stays active, so a later plain glBindTexture changes that same unit.
void BindTexture(GLenum unit, GLuint texture)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
}

// glClear works on the bound framebuffer, hence the order. The binding is kept, so the draw that
// follows goes to the same target.
void BindAndClear(GLuint framebuffer, GLbitfield mask)
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glClear(mask);
}

// Name 0 means the texture was never created. After an Init that failed before the GL functions
// were loaded, the guard also avoids a call through a null function pointer.
void DeleteTexture(GLuint name)
{
    if (name != 0)
        glDeleteTextures(1, &name);
}

void DeleteFramebuffer(GLuint name)
{
    if (name != 0)
        glDeleteFramebuffers(1, &name);
}
}

// All GL names start at 0, which lets the destructor tell what Init got as far as creating. The
// settings are only remembered here; Init uploads them.
Ombrelux::Ombrelux(Window* window)
    : Renderer(window), mSsaoEnabled(true), mBlurEnabled(true), mQuadVao(0), mQuadVbo(0), mGBufferFbo(0),
      mGPosition(0), mGAlbedo(0), mGNormal(0), mGDepth(0), mKernelSize(4), mRadius(0.9f), mSsaoFbo(0),
      mSsaoTexture(0), mNoiseTexture(0), mBlurFbo(0), mBlurTexture(0), mAmbientFactor(0.75f)
{
}

Ombrelux::~Ombrelux()
{
    // Everything goes while the base part still holds the context.
    DeleteTexture(mNoiseTexture);
    DeleteTexture(mBlurTexture);
    DeleteFramebuffer(mBlurFbo);
    DeleteTexture(mSsaoTexture);
    DeleteFramebuffer(mSsaoFbo);
    DeleteTexture(mGDepth);
    DeleteTexture(mGAlbedo);
    DeleteTexture(mGNormal);
    DeleteTexture(mGPosition);
    DeleteFramebuffer(mGBufferFbo);
    if (mQuadVbo != 0)
        glDeleteBuffers(1, &mQuadVbo);
    if (mQuadVao != 0)
        glDeleteVertexArrays(1, &mQuadVao);
    mLightingShader.Release();
    mBlurShader.Release();
    mSsaoShader.Release();
    mTextureShader.Release();
}

int Ombrelux::Init()
{
    const int base = Renderer::Init();
    if (base != 0)
        return base;
    if (LoadPrograms() != 0 || CreateQuad() != 0)
        return -1;

    Logger* logger = Logger::Instance();
    int width = 0;
    int height = 0;
    // The drawable size is in pixels and can exceed the window size on a high-density display.
    // Renderer::Init sets the viewport from the same query, so one target texel matches one screen
    // pixel.
    SDL_GL_GetDrawableSize(mWindow->mSdlWindow, &width, &height);
    if (CreateGBuffer(width, height) != 0)
        return -1;
    logger->Log(LogLevel::Info, kTag, "G-buffer created");
    if (CreateSSAOBuffer(width, height) != 0)
        return -1;
    logger->Log(LogLevel::Info, kTag, "SSAO framebuffer created");
    if (CreateBlurBuffer(width, height) != 0)
        return -1;
    logger->Log(LogLevel::Info, kTag, "Blur framebuffer created");

    // From here on uniforms are written, which needs the loaded programs. The noise vectors must
    // be generated before CreateNoiseTexture reads them.
    SetKernelSize(mKernelSize);
    GenerateNoise(mNoise);
    SetSamplerUnits();
    CreateNoiseTexture();
    return 0;
}

// Stops at the first program that fails; Shader::Load has logged why.
int Ombrelux::LoadPrograms()
{
    struct Program
    {
        Shader* shader;
        const char* vertex;
        const char* fragment;
    };
    // The three screen passes share one vertex shader and differ only in the fragment stage.
    const Program programs[] = {
        {&mTextureShader, "shaders/Texture.vert", "shaders/Texture.frag"},
        {&mSsaoShader, "shaders/SSAO.vert", "shaders/SSAO.frag"},
        {&mBlurShader, "shaders/SSAO.vert", "shaders/SSAOBlur.frag"},
        {&mLightingShader, "shaders/SSAO.vert", "shaders/Lighting.frag"},
    };
    for (const Program& program : programs)
        if (program.shader->Load(program.vertex, program.fragment) != 0)
            return -1;
    return 0;
}

// The vertex array and buffer stay bound.
int Ombrelux::CreateQuad()
{
    glGenVertexArrays(1, &mQuadVao);
    // The vertex array has to be bound first: it records the attribute setup below, together with
    // the buffer bound at that moment.
    glBindVertexArray(mQuadVao);
    glGenBuffers(1, &mQuadVbo);
    glBindBuffer(GL_ARRAY_BUFFER, mQuadVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Position and texture coordinate travel as one four-float attribute at location 0, with a
    // stride of 16 bytes. The null pointer is offset 0 into the bound buffer.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), nullptr);

    Logger* logger = Logger::Instance();
    if (mQuadVao == 0 || mQuadVbo == 0)
    {
        logger->Log(LogLevel::Error, kTag, "Failed to create quad VAO/VBO");
        return -1;
    }
    logger->Log(LogLevel::Info, kTag, "Quad VAO/VBO created for deferred rendering");
    return 0;
}

int Ombrelux::CreateGBuffer(int width, int height)
{
    glGenFramebuffers(1, &mGBufferFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, mGBufferFbo);

    // The order must follow GBuffer::kFormats, since the loops pair both by index: entry 1 gives
    // mGNormal the format and attachment of the normals.
    GLuint* const textures[GBuffer::kTextureCount] = {&mGPosition, &mGNormal, &mGAlbedo, &mGDepth};
    for (GLuint* texture : textures)
        glGenTextures(1, texture);
    for (int i = 0; i < GBuffer::kTextureCount; ++i)
        StoreTarget(*textures[i], GBuffer::kFormats[i], width, height);
    glBindTexture(GL_TEXTURE_2D, 0);

    for (int i = 0; i < GBuffer::kTextureCount; ++i)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GBuffer::kFormats[i].attachment, GL_TEXTURE_2D, *textures[i], 0);
    // Only the colour attachments are listed; depth comes last in the table, so the first
    // kColorCount entries are the right ones. Without this call a framebuffer object writes to
    // colour attachment 0 alone, and normals and albedo would never be stored.
    GLenum drawBuffers[GBuffer::kColorCount];
    for (int i = 0; i < GBuffer::kColorCount; ++i)
        drawBuffers[i] = GBuffer::kFormats[i].attachment;
    glDrawBuffers(GBuffer::kColorCount, drawBuffers);
    return FinishFramebuffer("Scene framebuffer incomplete");
}

int Ombrelux::CreateSSAOBuffer(int width, int height)
{
    return CreateOcclusionBuffer(&mSsaoFbo, &mSsaoTexture, width, height, "SSAO framebuffer incomplete");
}

int Ombrelux::CreateBlurBuffer(int width, int height)
{
    return CreateOcclusionBuffer(&mBlurFbo, &mBlurTexture, width, height, "Blur framebuffer incomplete");
}

// The texture stays bound; colour attachment 0 is the framebuffer's default draw buffer.
int Ombrelux::CreateOcclusionBuffer(GLuint* fbo, GLuint* texture, int width, int height, const char* failure)
{
    glGenFramebuffers(1, fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
    glGenTextures(1, texture);
    StoreTarget(*texture, kOcclusionFormat, width, height);
    glFramebufferTexture2D(GL_FRAMEBUFFER, kOcclusionFormat.attachment, GL_TEXTURE_2D, *texture, 0);
    return FinishFramebuffer(failure);
}

// Units fixed for the life of the renderer; the blur program keeps GL's default unit 0.
void Ombrelux::SetSamplerUnits()
{
    // These units must agree with the BindTexture calls in SSAOPass and LightingPass; the noise,
    // for instance, is expected on unit 2 in both places.
    UseSamplerUnits(mTextureShader, {{ShaderUniform::TexDiffuse, 0}});
    UseSamplerUnits(mSsaoShader, {{ShaderUniform::TexGPosition, 0},
                                  {ShaderUniform::TexGNormal, 1},
                                  {ShaderUniform::TexSsaoNoise, 2}});
    SetRadius(mRadius);
    UseSamplerUnits(mLightingShader, {{ShaderUniform::TexGPosition, 0},
                                      {ShaderUniform::TexGNormal, 1},
                                      {ShaderUniform::TexGAlbedo, 2},
                                      {ShaderUniform::TexSsao, 3}});
    SetAmbientFactor(mAmbientFactor);
}

// Vector i becomes the texel in column i % 4 of row i / 4; repeating, so the 4 x 4 pattern tiles the screen.
void Ombrelux::CreateNoiseTexture()
{
    glGenTextures(1, &mNoiseTexture);
    glBindTexture(GL_TEXTURE_2D, mNoiseTexture);
    // Reads 16 vectors of three floats, so mNoise must hold at least that many. The float format
    // keeps negative components, which GL_RGB8 would clamp to 0.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB32F, 4, 4, 0, GL_RGB, GL_FLOAT, mNoise.data());
    SetSampling(GL_NEAREST, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Ombrelux::SetKernelSize(uint32_t n)
{
    if (n > kMaxKernelSize)
        return;
    GenerateKernel(n, mKernel);
    UploadKernel();
    mKernelSize = n;
}

void Ombrelux::UploadKernel()
{
    const GLsizei n = static_cast<GLsizei>(mKernel.size());
    glUseProgram(mSsaoShader.mProgram);
    glUniform3fv(mSsaoShader.mUniforms[ShaderUniform::SsaoSamples], n,
                 reinterpret_cast<const GLfloat*>(mKernel.data()));
    glUniform1i(mSsaoShader.mUniforms[ShaderUniform::SsaoKernelSize], n);
}

// The value is taken as given, without a range check, and the occlusion program is left in use.
void Ombrelux::SetRadius(float radius)
{
    glUseProgram(mSsaoShader.mProgram);
    glUniform1f(mSsaoShader.mUniforms[ShaderUniform::SsaoRadius], radius);
    mRadius = radius;
}

void Ombrelux::SetAmbientFactor(float factor)
{
    glUseProgram(mLightingShader.mProgram);
    glUniform1f(mLightingShader.mUniforms[ShaderUniform::AmbientFactor], factor);
    mAmbientFactor = factor;
}

void Ombrelux::SetView(const glm::mat4& view)
{
    Renderer::SetView(view);
    // The base call has stored the matrix and sent it to the current scene program; the lighting
    // program holds its own copy of the uniform and needs a separate upload.
    UploadMatrix(mLightingShader, ShaderUniform::ViewMatrix, mView);
}

void Ombrelux::SetProjection(const glm::mat4& projection)
{
    Renderer::SetProjection(projection);
    // The occlusion program is not served here, because SSAOPass uploads mProjection on each run.
    UploadMatrix(mLightingShader, ShaderUniform::ProjMatrix, mProjection);
}

void Ombrelux::Clear()
{
    // The clear covers all three colour attachments, as they are the framebuffer's draw buffers,
    // plus its depth.
    BindAndClear(mGBufferFbo, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    BindAndClear(0, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The base step reaches every child through this override again, so each node binds the G-buffer itself.
void Ombrelux::DrawScene(const SceneGraphNode& node)
{
    glBindFramebuffer(GL_FRAMEBUFFER, mGBufferFbo);
    Renderer::DrawScene(node);
}

GLuint Ombrelux::OcclusionTexture() const
{
    return mBlurEnabled ? mBlurTexture : mSsaoTexture;
}

// Draws with whatever program, textures and framebuffer the caller has set; the vertex array stays
// bound.
void Ombrelux::DrawQuad()
{
    glBindVertexArray(mQuadVao);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Blending off: the occlusion is written as computed, not mixed with the cleared target.
void Ombrelux::DrawQuadUnblended()
{
    glDisable(GL_BLEND);
    DrawQuad();
    // Returns to the state Renderer::Init sets up, not to a saved one: blending is on afterwards
    // even if it was off before.
    glEnable(GL_BLEND);
}

void Ombrelux::SSAOPass()
{
    // The target has no depth attachment, so there is no depth to clear and the depth test cannot
    // reject the quad.
    BindAndClear(mSsaoFbo, GL_COLOR_BUFFER_BIT);
    // This also makes the occlusion program current, which is why no glUseProgram call appears
    // here.
    UploadMatrix(mSsaoShader, ShaderUniform::ProjMatrix, mProjection);
    BindTexture(0, mGPosition);
    BindTexture(1, mGNormal);
    BindTexture(2, mNoiseTexture);
    DrawQuadUnblended();
}

void Ombrelux::BlurPass()
{
    BindAndClear(mBlurFbo, GL_COLOR_BUFFER_BIT);
    glUseProgram(mBlurShader.mProgram);
    // Reads the raw occlusion, so SSAOPass must have run in the same frame or an older result is
    // blurred.
    BindTexture(0, mSsaoTexture);
    DrawQuadUnblended();
}

void Ombrelux::LightingPass()
{
    // Depth is cleared as well, because with GL_LEQUAL nearer values left from earlier drawing
    // could reject the quad.
    BindAndClear(0, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(mLightingShader.mProgram);
    // Sent on every pass, since input handlers write the flag directly and no setter could upload
    // it.
    glUniform1i(mLightingShader.mUniforms[ShaderUniform::SsaoEnabled], mSsaoEnabled ? 1 : 0);
    BindTexture(0, mGPosition);
    BindTexture(1, mGNormal);
    BindTexture(2, mGAlbedo);
    BindTexture(3, OcclusionTexture());
    DrawQuad();
}

void Ombrelux::DebugViewPass(bool occlusionOnly)
{
    BindAndClear(0, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(mTextureShader.mProgram);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(mQuadVao);
    const GLint singleChannel = mTextureShader.mUniforms[ShaderUniform::SingleChannel];
    const GLint modelMatrix = mTextureShader.mUniforms[ShaderUniform::ModelMatrix];

    // The identity matrix keeps the quad at full screen size.
    if (occlusionOnly)
    {
        const glm::mat4 identity(1.0f);
        glUniform1i(singleChannel, 1);
        glUniformMatrix4fv(modelMatrix, 1, GL_FALSE, glm::value_ptr(identity));
        glBindTexture(GL_TEXTURE_2D, OcclusionTexture());
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        return;
    }

    struct Quadrant
    {
        glm::vec2 offset;
        GLuint texture;
        GLint singleChannel;
    };
    // A half-size quad spans -0.5 to 0.5, so the offset (-0.5, 0.5) moves it to x -1 to 0 and y 0
    // to 1, the top left quarter.
    const Quadrant quadrants[4] = {
        {{-0.5f, 0.5f}, mGPosition, 0},
        {{0.5f, 0.5f}, mGNormal, 0},
        {{-0.5f, -0.5f}, mGAlbedo, 0},
        {{0.5f, -0.5f}, OcclusionTexture(), 1},
    };
    // Half size in every axis; only the translation column changes from quad to quad.
    glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(quadrants[0].offset, 0.0f)) *
                      glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
    for (int i = 0; i < 4; ++i)
    {
        const Quadrant& quadrant = quadrants[i];
        // Uploads the flag only when it changes: 0 for the first quad, nothing for the next two, 1
        // for the occlusion.
        if (i == 0 || quadrant.singleChannel != quadrants[i - 1].singleChannel)
            glUniform1i(singleChannel, quadrant.singleChannel);
        // glm stores columns, so model[3] is the translation, and the scale in the first three
        // columns is untouched.
        model[3] = glm::vec4(quadrant.offset, 0.0f, 1.0f);
        glUniformMatrix4fv(modelMatrix, 1, GL_FALSE, glm::value_ptr(model));
        glBindTexture(GL_TEXTURE_2D, quadrant.texture);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
}
