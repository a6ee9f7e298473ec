#include "GLFixture.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <memory>
#include <string>

#include "DynamicText.h"
#include "FontAtlas.h"
#include "Mesh.h"
#include "Renderer.h"
#include "SceneGraphNode.h"
#include "Texture.h"
#include "Window.h"
#include "ZoneAllocator.h"

namespace
{
constexpr int kWindowWidth = 1440;
constexpr int kWindowHeight = 900;

class ProbeRenderer : public Renderer
{
public:
    using Renderer::Renderer;
    using Renderer::mContext;
    using Renderer::mCurrentShader;
    using Renderer::mProjection;
    using Renderer::mTextShader;
    using Renderer::mView;
    using Renderer::mWhiteTexture;

    // Counts the nodes the walk reaches through the virtual call, as a derived renderer's override sees them.
    void DrawScene(const SceneGraphNode& node) override
    {
        ++mVisits;
        Renderer::DrawScene(node);
    }
    int mVisits = 0;
};

// A pixel of the window, counted from its top-left corner as the text and the window are.
Rgba WindowPixel(int x, int y)
{
    return GLTest::ReadPixel(x, kWindowHeight - 1 - y);
}

GLint Integer(GLenum name)
{
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// A 1 x 1 texture of one colour, owned like any loaded texture.
void MakeSolidTexture(Texture& texture, uint8_t r, uint8_t g, uint8_t b)
{
    const uint8_t texel[4] = {r, g, b, 255};
    glGenTextures(1, &texture.mId);
    glBindTexture(GL_TEXTURE_2D, texture.mId);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
}

// The window asks for no alpha bits, so its framebuffer reads alpha as 1 wherever it was cleared.
::testing::AssertionResult IsRgb(const Rgba& p, uint8_t r, uint8_t g, uint8_t b)
{
    if (p.r == r && p.g == g && p.b == b)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel is " << int(p.r) << ", " << int(p.g) << ", " << int(p.b);
}
}

// A 1440 x 900 window of its own with the renderer's context on it.
class RendererTest : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        mWindow = std::make_unique<Window>("Renderer test", kWindowWidth, kWindowHeight, WindowMode::Windowed);
        ASSERT_EQ(mWindow->Init(), 0);
        mRenderer = std::make_unique<ProbeRenderer>(mWindow.get());
        ASSERT_EQ(mRenderer->Init(), 0);
        mZone.Init();
    }

    void TearDown() override
    {
        mRenderer.reset();
        mWindow.reset();
        GLTest::TearDown();
    }

    // A square of the given half size at the centre, as a triangle strip, counter-clockwise.
    std::unique_ptr<Mesh> MakeSquare(float x, float y, float half)
    {
        auto mesh = std::make_unique<Mesh>();
        mesh->mAllocator = &mZone;
        mesh->mVertexCount = 4;
        mesh->mPositions = static_cast<float*>(mZone.Allocate(12 * sizeof(float), 5));
        const float corners[12] = {x - half, y - half, 0, x + half, y - half, 0,
                                   x - half, y + half, 0, x + half, y + half, 0};
        std::copy(corners, corners + 12, mesh->mPositions);
        EXPECT_EQ(mesh->Upload(), 0);
        return mesh;
    }

    void UseFlatShader()
    {
        ASSERT_EQ(mFlat.Load(test::Fixture("renderer", "Flat.vert").c_str(), test::Fixture("renderer", "Flat.frag").c_str()), 0);
        mRenderer->UseShader(&mFlat);
        mRenderer->SetView(glm::mat4(1.0f));
        mRenderer->SetProjection(glm::mat4(1.0f));
    }

    // Normalised device coordinates to the window pixel under them.
    static Rgba PixelAt(float x, float y)
    {
        return ReadPixel(static_cast<int>((x + 1.0f) * 0.5f * kWindowWidth),
                         static_cast<int>((y + 1.0f) * 0.5f * kWindowHeight));
    }

    ZoneAllocator mZone{1 << 20};
    std::unique_ptr<Window> mWindow;
    std::unique_ptr<ProbeRenderer> mRenderer;
    Shader mFlat;
};

TEST_F(RendererTest, InitSetsTheFixedState)
{
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], kWindowWidth);
    EXPECT_EQ(viewport[3], kWindowHeight);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(Integer(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_NE(mRenderer->mWhiteTexture, 0u);
    EXPECT_EQ(static_cast<GLuint>(Integer(GL_TEXTURE_BINDING_2D)), mRenderer->mWhiteTexture);
    EXPECT_NE(mRenderer->mTextShader.mProgram, 0u);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), mRenderer->mContext);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RendererTest, ClearGivesBlackAndFarDepth)
{
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    mRenderer->Clear();
    EXPECT_TRUE(IsRgb(WindowPixel(720, 450), 0, 0, 0));
    float depth = 0.0f;
    glReadPixels(720, 450, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(depth, 1.0f);
}

TEST_F(RendererTest, SetViewWithoutAShaderOnlyStores)
{
    ASSERT_EQ(mFlat.Load(test::Fixture("renderer", "Flat.vert").c_str(), test::Fixture("renderer", "Flat.frag").c_str()), 0);
    const glm::mat4 view = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f));
    mRenderer->SetView(view);
    mRenderer->SetProjection(view);
    EXPECT_EQ(mRenderer->mView, view);
    EXPECT_EQ(mRenderer->mProjection, view);
    // Made current afterwards, the program still holds GL's initial zero matrices.
    mRenderer->UseShader(&mFlat);
    glm::mat4 uploaded(1.0f);
    glGetUniformfv(mFlat.mProgram, mFlat.mUniforms[ShaderUniform::ViewMatrix], glm::value_ptr(uploaded));
    EXPECT_EQ(uploaded, glm::mat4(0.0f));
    EXPECT_EQ(static_cast<GLuint>(Integer(GL_CURRENT_PROGRAM)), mFlat.mProgram);

    mRenderer->SetView(view);
    glGetUniformfv(mFlat.mProgram, mFlat.mUniforms[ShaderUniform::ViewMatrix], glm::value_ptr(uploaded));
    EXPECT_EQ(uploaded, view);
    mRenderer->SetProjection(view);
    glGetUniformfv(mFlat.mProgram, mFlat.mUniforms[ShaderUniform::ProjMatrix], glm::value_ptr(uploaded));
    EXPECT_EQ(uploaded, view);
}

struct DiffuseCase
{
    const char* name;
    int slot; // 0: empty slot, 1: texture with name 0, 2: a green texture
    uint8_t r, g, b;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DiffuseCase& c, std::ostream* out)
{
    *out << c.name;
}

class RendererDiffuse : public RendererTest, public ::testing::WithParamInterface<DiffuseCase>
{
};

// The shader samples texDiffuse at unit 0: white stands in for a missing texture.
TEST_P(RendererDiffuse, BindsTheNodesTextureOrWhite)
{
    UseFlatShader();
    std::unique_ptr<Mesh> square = MakeSquare(0.0f, 0.0f, 0.5f);
    Texture texture;
    if (GetParam().slot == 2)
        MakeSolidTexture(texture, 0, 255, 0);
    SceneGraphNode node(square.get(), GetParam().slot == 0 ? nullptr : &texture);
    glActiveTexture(GL_TEXTURE3);
    mRenderer->Clear();
    mRenderer->DrawScene(node);
    const DiffuseCase& e = GetParam();
    EXPECT_TRUE(IsRgb(PixelAt(0.0f, 0.0f), e.r, e.g, e.b));
    EXPECT_TRUE(IsRgb(PixelAt(0.75f, 0.0f), 0, 0, 0));
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
}

INSTANTIATE_TEST_SUITE_P(Slots, RendererDiffuse,
                         ::testing::Values(DiffuseCase{"Empty", 0, 255, 255, 255},
                                           DiffuseCase{"Unnamed", 1, 255, 255, 255},
                                           DiffuseCase{"Green", 2, 0, 255, 0}),
                         [](const ::testing::TestParamInfo<DiffuseCase>& info) {
                             return std::string(info.param.name);
                         });

// Model matrix = world x scale: the square is scaled in its own space, then moved; its child keeps its size.
TEST_F(RendererTest, ScaleActsOnTheNodesOwnMeshOnly)
{
    UseFlatShader();
    std::unique_ptr<Mesh> square = MakeSquare(0.0f, 0.0f, 0.5f);
    std::unique_ptr<Mesh> corner = MakeSquare(-0.7f, -0.7f, 0.2f);
    Texture red;
    Texture green;
    MakeSolidTexture(red, 255, 0, 0);
    MakeSolidTexture(green, 0, 255, 0);
    SceneGraphNode root(square.get(), &red);
    root.mScale = glm::vec3(0.5f, 0.5f, 1.0f);
    root.mWorld = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 0.0f, 0.0f));
    SceneGraphNode child(corner.get(), &green);
    child.mWorld = root.mWorld;
    root.mChildren.push_back(child);
    mRenderer->Clear();
    mRenderer->DrawScene(root);
    // Red covers x 0.25 to 0.75; scaled after the move it would cover 0 to 0.5.
    EXPECT_TRUE(IsRgb(PixelAt(0.7f, 0.0f), 255, 0, 0));
    EXPECT_TRUE(IsRgb(PixelAt(0.1f, 0.0f), 0, 0, 0));
    // Green covers x -0.4 to 0; with the parent's scale it would shrink to -0.2 to 0.
    EXPECT_TRUE(IsRgb(PixelAt(-0.3f, -0.7f), 0, 255, 0));
}

TEST_F(RendererTest, NodeWithoutMeshStillDrawsItsChildren)
{
    UseFlatShader();
    std::unique_ptr<Mesh> square = MakeSquare(0.0f, 0.0f, 0.5f);
    SceneGraphNode root;
    root.mChildren.push_back(SceneGraphNode(square.get(), nullptr));
    mRenderer->Clear();
    mRenderer->DrawScene(root);
    EXPECT_TRUE(IsRgb(PixelAt(0.0f, 0.0f), 255, 255, 255));
}

// Before any program is current a mesh has nothing to be drawn with: the frame and the GL state stay as they were,
// and the walk still reaches every child.
TEST_F(RendererTest, DrawSceneWithoutAProgramDrawsNothing)
{
    std::unique_ptr<Mesh> square = MakeSquare(0.0f, 0.0f, 0.5f);
    SceneGraphNode root(square.get(), nullptr);
    root.mChildren.push_back(SceneGraphNode(square.get(), nullptr));
    root.mChildren.push_back(SceneGraphNode());
    glActiveTexture(GL_TEXTURE3);
    mRenderer->Clear();
    mRenderer->DrawScene(root);
    EXPECT_EQ(mRenderer->mVisits, 3);
    EXPECT_TRUE(IsRgb(PixelAt(0.0f, 0.0f), 0, 0, 0));
    EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

namespace
{
// The glyph coverage a text laid out at (originX, originY) puts on a window pixel, from its own quads and atlas.
float CoverageAt(const DynamicText& text, const std::vector<float>& atlasTexels, int originX, int originY, int x, int y)
{
    float found = 0.0f;
    for (uint32_t q = 0; q < text.mVertexCount; q += 6)
    {
        const TextVertex& topLeft = text.mVertices[q];
        const TextVertex& bottomRight = text.mVertices[q + 5];
        const int column = x - originX - topLeft.x;
        const int row = y - originY - topLeft.y;
        if (column >= 0 && row >= 0 && x - originX < bottomRight.x && y - originY < bottomRight.y)
            found = atlasTexels[row * text.mAtlas->mWidth + topLeft.u + column];
    }
    return found;
}
}

// Every pixel of the laid-out text is the colour times the glyph's coverage, blended over a cleared frame; every
// pixel around it stays clear. Tolerance 2 of 255: coverage and colour are each rounded to 8 bits.
TEST_F(RendererTest, DrawTextPutsTheTextAtItsWindowPixel)
{
    FontAtlas atlas;
    ASSERT_EQ(atlas.Load(96), 0);
    DynamicText text(&mZone, &atlas);
    ASSERT_EQ(text.SetText("Hi#"), 0);
    const std::vector<float> texels = ReadTextureRed(atlas.mId, atlas.mWidth, atlas.mHeight);
    const int originX = 100;
    const int originY = 50;
    mRenderer->Clear();
    mRenderer->DrawText(text, originX, originY, glm::vec4(1.0f, 0.5f, 0.25f, 1.0f));

    int inked = 0;
    for (int y = originY - 5; y < originY + 30; ++y)
        for (int x = originX - 5; x < originX + 50; ++x)
        {
            const float expected = CoverageAt(text, texels, originX, originY, x, y);
            const Rgba p = WindowPixel(x, y);
            ASSERT_NEAR(p.r, 255.0f * expected, 2.0f) << x << ", " << y;
            ASSERT_NEAR(p.g, 127.5f * expected, 2.0f) << x << ", " << y;
            ASSERT_NEAR(p.b, 63.75f * expected, 2.0f) << x << ", " << y;
            inked += expected > 0.99f ? 1 : 0;
        }
    EXPECT_GT(inked, 20);
}

// Text lies on the near plane, so it lands over what the frame drew before, blended with it. Tolerance as above.
TEST_F(RendererTest, DrawTextLandsOverTheScene)
{
    UseFlatShader();
    std::unique_ptr<Mesh> square = MakeSquare(0.0f, 0.0f, 0.5f);
    SceneGraphNode node(square.get(), nullptr);
    FontAtlas atlas;
    ASSERT_EQ(atlas.Load(96), 0);
    DynamicText text(&mZone, &atlas);
    ASSERT_EQ(text.SetText("W"), 0);
    const std::vector<float> texels = ReadTextureRed(atlas.mId, atlas.mWidth, atlas.mHeight);
    mRenderer->Clear();
    mRenderer->DrawScene(node);
    mRenderer->DrawText(text, 700, 440, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    for (int y = 440; y < 460; ++y)
        for (int x = 700; x < 720; ++x)
        {
            const float expected = CoverageAt(text, texels, 700, 440, x, y);
            const Rgba p = WindowPixel(x, y);
            ASSERT_EQ(p.r, 255) << x << ", " << y;
            ASSERT_NEAR(p.g, 255.0f * (1.0f - expected), 2.0f) << x << ", " << y;
        }
}

TEST_F(RendererTest, DrawTextWithoutAtlasChangesNothing)
{
    UseFlatShader();
    DynamicText text(&mZone, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    mRenderer->DrawText(text, 0, 0, glm::vec4(1.0f));
    EXPECT_EQ(static_cast<GLuint>(Integer(GL_CURRENT_PROGRAM)), mFlat.mProgram);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
}

// No vertex array yet: the uniforms are set, nothing is drawn, and the scene program is current again.
TEST_F(RendererTest, DrawTextBeforeAnyStringDrawsNothing)
{
    UseFlatShader();
    FontAtlas atlas;
    ASSERT_EQ(atlas.Load(96), 0);
    DynamicText text(&mZone, &atlas);
    mRenderer->Clear();
    mRenderer->DrawText(text, 10, 10, glm::vec4(1.0f));
    EXPECT_EQ(static_cast<GLuint>(Integer(GL_CURRENT_PROGRAM)), mFlat.mProgram);
    glm::vec4 colour(0.0f);
    glGetUniformfv(mRenderer->mTextShader.mProgram, mRenderer->mTextShader.mUniforms[ShaderUniform::TextColor],
                   glm::value_ptr(colour));
    EXPECT_EQ(colour, glm::vec4(1.0f));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RendererTest, DrawTextWithoutCurrentShaderLeavesTheTextProgram)
{
    FontAtlas atlas;
    ASSERT_EQ(atlas.Load(96), 0);
    DynamicText text(&mZone, &atlas);
    ASSERT_EQ(text.SetText("a"), 0);
    mRenderer->DrawText(text, 0, 0, glm::vec4(1.0f));
    EXPECT_EQ(static_cast<GLuint>(Integer(GL_CURRENT_PROGRAM)), mRenderer->mTextShader.mProgram);
}

namespace
{
// Hands out blocks until told to refuse.
class RefusingAllocator : public Allocator
{
public:
    explicit RefusingAllocator(Allocator& zone) : mZone(zone) {}
    int Init() override { return 0; }
    void* Allocate(size_t size, int tag) override { return mRefuse ? nullptr : mZone.Allocate(size, tag); }
    void Free(void* pointer) override { mZone.Free(pointer); }
    size_t GetAllocCount() override { return mZone.GetAllocCount(); }
    bool mRefuse = false;

private:
    Allocator& mZone;
};
}

// A longer string that cannot get its blocks leaves the frame exactly as the old text drew it.
TEST_F(RendererTest, FailedGrowthKeepsTheOldTextDrawing)
{
    FontAtlas atlas;
    ASSERT_EQ(atlas.Load(96), 0);
    RefusingAllocator allocator(mZone);
    DynamicText text(&allocator, &atlas);
    ASSERT_EQ(text.SetText("Frame"), 0);
    mRenderer->Clear();
    mRenderer->DrawText(text, 20, 20, glm::vec4(1.0f));
    const std::vector<Rgba> before = ReadPixels(0, kWindowHeight - 60, 200, 60);
    allocator.mRefuse = true;
    {
        test::LogCapture quiet;
        EXPECT_EQ(text.SetText("Frames per second"), -1);
    }
    mRenderer->Clear();
    mRenderer->DrawText(text, 20, 20, glm::vec4(1.0f));
    const std::vector<Rgba> after = ReadPixels(0, kWindowHeight - 60, 200, 60);
    int inked = 0;
    for (size_t i = 0; i < before.size(); ++i)
    {
        ASSERT_TRUE(IsRgb(after[i], before[i].r, before[i].g, before[i].b)) << "pixel " << i;
        inked += before[i].r > 0 ? 1 : 0;
    }
    EXPECT_GT(inked, 20);
}

// Failures leave what was made for the destructor: the context, or also the unlinked text program.
TEST_F(GLTest, RendererInitFailsWithoutAGLWindow)
{
    Window window("No GL", 64, 64, WindowMode::Windowed);
    ASSERT_EQ(window.Init(), 0);
    SDL_Window* glWindow = window.mSdlWindow;
    window.mSdlWindow = SDL_CreateWindow("No GL", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window.mSdlWindow, nullptr);
    {
        ProbeRenderer renderer(&window);
        test::LogCapture log;
        EXPECT_EQ(renderer.Init(), -1);
        const std::vector<std::string> lines = log.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("[E]  [Renderer] Unable to create OpenGL context: ", 0), 0u) << lines[0];
        EXPECT_GT(lines[0].size(), std::string("[E]  [Renderer] Unable to create OpenGL context: ").size());
        EXPECT_EQ(renderer.mContext, nullptr);
    }
    SDL_DestroyWindow(glWindow);
}

TEST_F(GLTest, RendererInitFailsWithoutTheTextProgram)
{
    Window window("No shaders", 64, 64, WindowMode::Windowed);
    ASSERT_EQ(window.Init(), 0);
    test::TempDir empty;
    test::ScopedWorkingDir inside(empty.Path());
    ProbeRenderer renderer(&window);
    test::LogCapture log;
    EXPECT_EQ(renderer.Init(), -1);
    const std::string text = log.Text();
    EXPECT_NE(text.find("[E]  [Shader] Error while loading shader \"shaders/Text.vert\""), std::string::npos);
    EXPECT_NE(text.find("[E]  [Shader] Error linking shader program"), std::string::npos);
    EXPECT_NE(renderer.mContext, nullptr);
}

TEST_F(GLTest, RendererInitLogsTheContextWithAlignedValues)
{
    Window window("Log", 64, 64, WindowMode::Windowed);
    ASSERT_EQ(window.Init(), 0);
    ProbeRenderer renderer(&window);
    test::LogCapture log;
    ASSERT_EQ(renderer.Init(), 0);
    const std::vector<std::string> lines = log.Lines();
    const auto text = [](GLenum name) { return std::string(reinterpret_cast<const char*>(glGetString(name))); };
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "[I]  [Renderer] OpenGL context initialized");
    EXPECT_EQ(lines[1], "[I]  [Renderer] Vendor:   " + text(GL_VENDOR));
    EXPECT_EQ(lines[2], "[I]  [Renderer] Renderer: " + text(GL_RENDERER));
    EXPECT_EQ(lines[3], "[I]  [Renderer] Version:  " + text(GL_VERSION));
}
