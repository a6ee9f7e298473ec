/*
 * Sets up a small scene for GL tests, renders it and reads the results back. SetUp builds the
 * window, the renderer and then the scene program, and TearDown undoes this in reverse because
 * each depends on the one before. Tests add geometry with AddQuads, aim with LookAt and call
 * RenderFrame. The same mView and mProjection drive both the drawing and PixelOf, so a world point
 * can be matched to a texel.
 */
#include "OmbreluxRig.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cstring>

namespace
{
constexpr int kZoneTag = 5;

float* ZoneFloats(ZoneAllocator& zone, const std::vector<float>& values)
{
    void* block = zone.Allocate(values.size() * sizeof(float), kZoneTag);
    memcpy(block, values.data(), values.size() * sizeof(float));
    return static_cast<float*>(block);
}
}

// Each face's edges are ordered so that cross(u, v) points out of the box, which needs positive
// half sizes. With centre 0 and half 1, low is (-1, -1, -1) and the -z face starts at (1, -1, -1)
// with u = (-2, 0, 0), v = (0, 2, 0), giving a normal along -z.
std::vector<SceneQuad> BoxQuads(const glm::vec3& centre, const glm::vec3& half)
{
    const glm::vec3 x(2.0f * half.x, 0.0f, 0.0f);
    const glm::vec3 y(0.0f, 2.0f * half.y, 0.0f);
    const glm::vec3 z(0.0f, 0.0f, 2.0f * half.z);
    const glm::vec3 low = centre - half;
    return {
        {low + z, x, y},         // +z
        {low + x, -x, y},        // -z
        {low + x + z, -z, y},    // +x
        {low, z, y},             // -x
        {low + y + z, x, -z},    // +y
        {low, x, z},             // -y
    };
}

void OmbreluxWindowTest::SetUp()
{
    GLTest::SetUp();
    mWindow = std::make_unique<Window>("Ombrelux test", kViewWidth, kViewHeight, WindowMode::Windowed);
    ASSERT_EQ(mWindow->Init(), 0);
}

void OmbreluxWindowTest::TearDown()
{
    mWindow.reset();
    GLTest::TearDown();
}

void OmbreluxTest::SetUp()
{
    OmbreluxWindowTest::SetUp();
    ASSERT_EQ(mZone.Init(), 0);
    mRenderer = std::make_unique<OmbreluxProbe>(mWindow.get());
    ASSERT_EQ(mRenderer->Init(), 0);
    ASSERT_EQ(mSceneShader.Load("shaders/Scene.vert", "shaders/Scene.frag"), 0);
    // Must come before SetFieldOfView: the base renderer only stores a projection while no program
    // is current.
    mRenderer->UseShader(&mSceneShader);
    SetFieldOfView(glm::radians(60.0f));
}

void OmbreluxTest::TearDown()
{
    // The meshes and the scene program go while the renderer's context is still there.
    mMeshes.clear();
    mSceneShader.Release();
    // The renderer was given a raw pointer to the window, so it goes before the base TearDown
    // destroys that window.
    mRenderer.reset();
    OmbreluxWindowTest::TearDown();
}

void OmbreluxTest::AddQuads(const std::vector<SceneQuad>& quads, const glm::vec3& colour)
{
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> colours;
    std::vector<uint32_t> indices;
    for (const SceneQuad& quad : quads)
    {
        // Quads share no vertices, which keeps each normal flat. The second quad starts at vertex
        // 4 and gets indices 4, 5, 6 and 4, 6, 7.
        const uint32_t first = static_cast<uint32_t>(positions.size() / 3);
        const glm::vec3 normal = glm::normalize(glm::cross(quad.u, quad.v));
        const glm::vec3 corners[4] = {quad.corner, quad.corner + quad.u, quad.corner + quad.u + quad.v,
                                      quad.corner + quad.v};
        for (const glm::vec3& corner : corners)
        {
            positions.insert(positions.end(), {corner.x, corner.y, corner.z});
            normals.insert(normals.end(), {normal.x, normal.y, normal.z});
            colours.insert(colours.end(), {colour.r, colour.g, colour.b, 1.0f});
        }
        indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    }

    auto mesh = std::make_unique<Mesh>();
    mesh->mAllocator = &mZone;
    mesh->mVertexCount = static_cast<uint32_t>(positions.size() / 3);
    mesh->mIndexCount = static_cast<uint32_t>(indices.size());
    mesh->mPositions = ZoneFloats(mZone, positions);
    mesh->mNormals = ZoneFloats(mZone, normals);
    mesh->mColors = ZoneFloats(mZone, colours);
    mesh->mIndices = static_cast<uint32_t*>(mZone.Allocate(indices.size() * sizeof(uint32_t), kZoneTag));
    memcpy(mesh->mIndices, indices.data(), indices.size() * sizeof(uint32_t));
    ASSERT_EQ(mesh->Upload(), 0);

    // The node holds only a raw pointer; mMeshes keeps the mesh alive, and moving the unique_ptr
    // there leaves its address unchanged.
    mRoot.mChildren.emplace_back(mesh.get(), nullptr);
    mRoot.mChildren.back().mParent = &mRoot;
    mRoot.Update();
    mMeshes.push_back(std::move(mesh));
}

void OmbreluxTest::LookAt(const glm::vec3& eye, const glm::vec3& target)
{
    // Only stored here: PixelOf sees it at once, the renderer at the next RenderFrame. The view
    // direction must not be vertical, or it is parallel to the up vector.
    mView = glm::lookAt(eye, target, glm::vec3(0.0f, 1.0f, 0.0f));
}

void OmbreluxTest::SetFieldOfView(float radians)
{
    // The cast avoids integer division: 160 / 128 must give 1.25, not 1.
    mProjection = glm::perspective(radians, static_cast<float>(kViewWidth) / kViewHeight, 0.1f, 1000.0f);
    mRenderer->SetProjection(mProjection);
}

void OmbreluxTest::RenderFrame()
{
    mRenderer->SetView(mView);
    mRenderer->UseShader(&mSceneShader);
    mRenderer->Clear();
    mRenderer->DrawScene(mRoot);
    if (mRenderer->mSsaoEnabled)
        mRenderer->SSAOPass();
    if (mRenderer->mBlurEnabled)
        mRenderer->BlurPass();
    mRenderer->LightingPass();
}

glm::ivec2 OmbreluxTest::PixelOf(const glm::vec3& world) const
{
    // Holds for points in front of the eye, where clip.w is positive. An ndc of (0.5, -0.5)
    // becomes (0.75, 0.25) and then pixel (120, 32).
    const glm::vec4 clip = mProjection * mView * glm::vec4(world, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return glm::ivec2((ndc * 0.5f + 0.5f) * glm::vec2(kViewWidth, kViewHeight));
}

std::vector<float> OmbreluxTest::ReadOcclusion() const
{
    return ReadTextureRed(mRenderer->mSsaoTexture, kViewWidth, kViewHeight);
}

std::vector<float> OmbreluxTest::ReadBlurred() const
{
    return ReadTextureRed(mRenderer->mBlurTexture, kViewWidth, kViewHeight);
}

float OmbreluxTest::MeanOver(const std::vector<float>& values, int x0, int y0, int x1, int y1)
{
    float sum = 0.0f;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            sum += values[static_cast<size_t>(y) * kViewWidth + x];
    // The rectangle must not be empty, since zero pixels would give 0 / 0.
    return sum / static_cast<float>((x1 - x0) * (y1 - y0));
}

float OmbreluxTest::At(const std::vector<float>& values, const glm::ivec2& pixel)
{
    // Rows are kViewWidth values long, so pixel (10, 2) is element 330. There is no bounds check,
    // so the pixel must lie inside the view.
    return values[static_cast<size_t>(pixel.y) * kViewWidth + pixel.x];
}
