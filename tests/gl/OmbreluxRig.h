#pragma once
// A small deferred scene for the SSAO renderer's tests: a window of its own, an initialised Ombrelux with its own
// context, the scene program, and meshes made of flat quads (floors, walls, boxes) drawn through the real passes.

#include <glm/glm.hpp>

#include <memory>
#include <vector>

#include "GLFixture.h"
#include "Mesh.h"
#include "Ombrelux.h"
#include "SceneGraphNode.h"
#include "Shader.h"
#include "Window.h"
#include "ZoneAllocator.h"

// Opens the renderer's protected parts to the tests.
class OmbreluxProbe : public Ombrelux
{
public:
    using Ombrelux::Ombrelux;
    using Ombrelux::CreateBlurBuffer;
    using Ombrelux::CreateGBuffer;
    using Ombrelux::CreateSSAOBuffer;
    using Ombrelux::mBlurFbo;
    using Ombrelux::mBlurShader;
    using Ombrelux::mBlurTexture;
    using Ombrelux::mCurrentShader;
    using Ombrelux::mGAlbedo;
    using Ombrelux::mGBufferFbo;
    using Ombrelux::mGDepth;
    using Ombrelux::mGNormal;
    using Ombrelux::mGPosition;
    using Ombrelux::mKernel;
    using Ombrelux::mLightingShader;
    using Ombrelux::mNoise;
    using Ombrelux::mNoiseTexture;
    using Ombrelux::mQuadVao;
    using Ombrelux::mQuadVbo;
    using Ombrelux::mSsaoFbo;
    using Ombrelux::mSsaoShader;
    using Ombrelux::mSsaoTexture;
    using Ombrelux::mTextureShader;
    // Renderer::Init alone: a context and the fixed state, but none of this renderer's objects.
    int InitBase() { return Renderer::Init(); }
};

// One flat rectangle: corner, then two edges; its front (normal cross(u, v)) is wound counter-clockwise.
struct SceneQuad
{
    glm::vec3 corner;
    glm::vec3 u;
    glm::vec3 v;
};

// The six outward faces of an axis-aligned box.
std::vector<SceneQuad> BoxQuads(const glm::vec3& centre, const glm::vec3& half);

// A window and nothing else: for the tests that build the renderer themselves.
class OmbreluxWindowTest : public GLTest
{
public:
    static constexpr int kViewWidth = 160;
    static constexpr int kViewHeight = 128;

protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<Window> mWindow;
};

class OmbreluxTest : public OmbreluxWindowTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A mesh of the quads with one colour, drawn as a child of the root.
    void AddQuads(const std::vector<SceneQuad>& quads, const glm::vec3& colour = glm::vec3(1.0f));
    void LookAt(const glm::vec3& eye, const glm::vec3& target);
    // A perspective projection with this vertical angle (60 degrees at the start), also given to the renderer.
    void SetFieldOfView(float radians);
    // The frame loop's order: view, clear, geometry, occlusion and blur when on, then lighting.
    void RenderFrame();

    // Pixel of a world point, origin bottom left.
    glm::ivec2 PixelOf(const glm::vec3& world) const;
    std::vector<float> ReadOcclusion() const;
    std::vector<float> ReadBlurred() const;
    // Mean of a texture's values over the pixels [x0, x1) x [y0, y1).
    static float MeanOver(const std::vector<float>& values, int x0, int y0, int x1, int y1);
    static float At(const std::vector<float>& values, const glm::ivec2& pixel);

    ZoneAllocator mZone{1 << 22};
    std::unique_ptr<OmbreluxProbe> mRenderer;
    Shader mSceneShader;
    std::vector<std::unique_ptr<Mesh>> mMeshes;
    SceneGraphNode mRoot;
    glm::mat4 mView{1.0f};
    glm::mat4 mProjection{1.0f};
};
