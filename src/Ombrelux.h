#pragma once
#include <glad/gl.h>

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "Renderer.h"
#include "Shader.h"

class SceneGraphNode;
class Window;

// One vertex of the full-screen quad: clip-space position and texture coordinate, 16 bytes, no gap.
struct QuadVertex
{
    float x;
    float y;
    float u;
    float v;
};

// Where one texture of a render target attaches and how it is stored.
struct TargetFormat
{
    GLenum attachment;
    GLint internalFormat;
    GLenum format;
    GLenum type;
};

// The geometry framebuffer: its textures in creation and attachment order. Ombrelux holds the names
// (mGPosition, mGNormal, mGAlbedo, mGDepth); the scene program's outputs 0, 1, 2 land in the colour ones.
struct GBuffer
{
    static constexpr int kTextureCount = 4;
    static constexpr int kColorCount = 3;
    static constexpr TargetFormat kFormats[kTextureCount] = {
        {GL_COLOR_ATTACHMENT0, GL_RGB16F, GL_RGB, GL_FLOAT},                       // position
        {GL_COLOR_ATTACHMENT1, GL_RGB16F, GL_RGB, GL_FLOAT},                       // normal
        {GL_COLOR_ATTACHMENT2, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE},                 // albedo
        {GL_DEPTH_ATTACHMENT, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT}, // depth
    };
};

// The deferred renderer with screen-space ambient occlusion: a G-buffer, an occlusion and a blur target, the
// sample kernel and the tiled rotation noise, and the settings the user tunes while it runs.
class Ombrelux : public Renderer
{
public:
    static constexpr uint32_t kMaxKernelSize = 128;

    // Makes no GL call; everything is created by Init.
    explicit Ombrelux(Window* window);
    ~Ombrelux() override;

    // The context, the four programs, the quad, the targets at the drawable size, the first kernel and the noise.
    // 0, or -1 after logging; what was made stays for the destructor.
    int Init() override;

    // Also feed the lighting program, which is left bound.
    void SetView(const glm::mat4& view) override;
    void SetProjection(const glm::mat4& projection) override;
    // The geometry pass: every node is drawn into the G-buffer with the current program.
    void DrawScene(const SceneGraphNode& node) override;
    // The G-buffer, then the default framebuffer.
    void Clear() override;

    // A new kernel of n samples (also for the current n) and its upload; above kMaxKernelSize nothing changes.
    void SetKernelSize(uint32_t n);
    void SetRadius(float radius);
    void SetAmbientFactor(float factor);

    void SSAOPass();
    void BlurPass();
    void LightingPass();
    // The four buffers in quadrants (position, normal / albedo, occlusion), or the occlusion alone full screen.
    void DebugViewPass(bool occlusionOnly);

    // The occlusion a frame shows: the blurred one while the blur is on.
    GLuint OcclusionTexture() const;

    // Written directly by the input handlers.
    bool mSsaoEnabled;
    bool mBlurEnabled;

protected:
    int CreateGBuffer(int width, int height);
    int CreateSSAOBuffer(int width, int height);
    int CreateBlurBuffer(int width, int height);
    // Sends the kernel as it stands, and its size, to the occlusion program.
    void UploadKernel();
    // The sampler units of the programs, with the radius and the ambient factor that go beside them.
    void SetSamplerUnits();

    Shader mTextureShader;
    Shader mSsaoShader;
    Shader mBlurShader;
    Shader mLightingShader;
    GLuint mQuadVao;
    GLuint mQuadVbo;
    GLuint mGBufferFbo;
    GLuint mGPosition;
    GLuint mGAlbedo;
    GLuint mGNormal;
    GLuint mGDepth;

public:
    // Read directly; changed through the setters only.
    uint32_t mKernelSize;
    float mRadius;

protected:
    GLuint mSsaoFbo;
    GLuint mSsaoTexture;
    GLuint mNoiseTexture;
    GLuint mBlurFbo;
    GLuint mBlurTexture;

public:
    float mAmbientFactor;

protected:
    std::vector<glm::vec3> mKernel;
    std::vector<glm::vec3> mNoise;

private:
    int CreateQuad();
    int LoadPrograms();
    void CreateNoiseTexture();
    // One single-channel target for the occlusion or the blur pass.
    int CreateOcclusionBuffer(GLuint* fbo, GLuint* texture, int width, int height, const char* failure);
    void DrawQuad();
    void DrawQuadUnblended();
};
