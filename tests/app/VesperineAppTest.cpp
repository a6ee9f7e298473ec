// The application brought up for real on the offscreen video driver, in a working folder of its own that holds
// the project's shaders and font and a small room as its model. Each test starts and shuts the whole engine down,
// SDL included; that is why these tests live apart from the shared GL rig of the GL tests.

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "Allocator.h"
#include "EventBus.h"
#include "FrameRate.h"
#include "Mesh.h"
#include "Ombrelux.h"
#include "Overlay.h"
#include "TestSupport.h"
#include "Vesperine.h"
#include "Window.h"

namespace fs = std::filesystem;

namespace
{
class App : public Vesperine
{
public:
    Ombrelux& Renderer() { return *GetOmbrelux(); }

    void Press(KeyCode code)
    {
        Event event;
        std::memset(&event, 0, sizeof(event));
        event.type = EventType::Key;
        event.key.code = code;
        OnKey(&event, this);
        event.key.released = 1;
        OnKey(&event, this);
    }
    void Tap(float px, float py)
    {
        Event event;
        std::memset(&event, 0, sizeof(event));
        event.type = EventType::Touch;
        event.touch.phase = TouchPhase::Up;
        event.touch.x = px / 1440.0f;
        event.touch.y = py / 900.0f;
        OnTouch(&event, this);
    }
    int Dpi() { return mWindow->GetDisplayDpi(); }
    Allocator* Zone() { return mAllocator; }

    using Vesperine::Move;
    using Vesperine::Prepare;
    using Vesperine::Render;
    using Vesperine::Turn;
    using Vesperine::mCamera;
    using Vesperine::mDisplayMode;
    using Vesperine::mEventBus;
    using Vesperine::mLightingShader;
    using Vesperine::mPitch;
    using Vesperine::mPosition;
    using Vesperine::mPreviousPosition;
    using Vesperine::mRoot;
    using Vesperine::mRunning;
    using Vesperine::mSceneShader;
    using Vesperine::mTextureShader;
    using Vesperine::mYaw;
};

// A working folder with the project's shaders and font; the model and single shaders are chosen per test.
class Workspace
{
public:
    Workspace() : mSwitch(mDir.Path())
    {
        fs::create_directory_symlink(fs::path(OMBRELUX_SOURCE_DIR) / "fonts", "fonts");
        fs::create_directory("shaders");
        for (const auto& entry : fs::directory_iterator(fs::path(OMBRELUX_SOURCE_DIR) / "shaders"))
            fs::create_symlink(entry.path(), fs::path("shaders") / entry.path().filename());
    }
    void AddModel()
    {
        fs::create_directory("models");
        for (const char* name : {"sponza.obj", "sponza.mtl"})
            fs::copy_file(fs::path(OMBRELUX_FIXTURE_DIR) / "app" / name, fs::path("models") / name);
    }
    void RemoveShader(const char* name) { fs::remove(fs::path("shaders") / name); }

private:
    test::TempDir mDir;
    test::ScopedWorkingDir mSwitch;
};

struct Rgba
{
    uint8_t r, g, b, a;
};

// Reads the bound read framebuffer; rows count from the bottom, as in GL.
std::vector<Rgba> ReadPixels(int x, int y, int width, int height)
{
    std::vector<Rgba> pixels(static_cast<size_t>(width) * height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

class VesperineApp : public ::testing::Test
{
protected:
    // No display here: the window and its context come from SDL's offscreen driver (EGL on llvmpipe).
    void SetUp() override { setenv("SDL_VIDEODRIVER", "offscreen", 0); }
    void TearDown() override { mApp.Shutdown(); }

    Workspace mWorkspace;
    App mApp;
};

size_t IndexOf(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

TEST_F(VesperineApp, InitBringsTheRendererUpLastAndTheEyeToItsStart)
{
    mWorkspace.AddModel();
    test::LogCapture log;
    ASSERT_EQ(mApp.Init(0x3F), 0);
    const std::vector<std::string> lines = log.Lines();
    const size_t input = IndexOf(lines, "[I]  [Game] Initialising input subsystem");
    const size_t rendering = IndexOf(lines, "[I]  [Game] Initialising rendering subsystem");
    const size_t scene = IndexOf(lines, "[I]  [Shader] Vertex shader \"shaders/Scene.vert\" successfully compiled");
    EXPECT_LT(input, rendering);
    EXPECT_LT(rendering, scene);
    EXPECT_LT(scene, lines.size());
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);

    EXPECT_NE(mApp.mSceneShader.mProgram, 0u);
    EXPECT_NE(mApp.mTextureShader.mProgram, 0u);
    EXPECT_NE(mApp.mLightingShader.mProgram, 0u);
    EXPECT_EQ(mApp.mPosition, glm::vec3(0.0f, 10.0f, 0.0f));
    EXPECT_EQ(mApp.mPreviousPosition, glm::vec3(0.0f, 10.0f, 0.0f));
    EXPECT_EQ(mApp.mPitch, 0.0f);
    EXPECT_EQ(mApp.mYaw, 0.0f);
    EXPECT_EQ(mApp.mDisplayMode, DisplayMode::Final);
    EXPECT_EQ(mApp.mRoot.mLocal, glm::mat4(1.0f));
    ASSERT_EQ(mApp.mRoot.mChildren.size(), 2u);
    for (const SceneGraphNode& child : mApp.mRoot.mChildren)
    {
        EXPECT_EQ(child.mScale, glm::vec3(0.075f));
        EXPECT_NE(child.mMesh, nullptr);
    }
}

TEST_F(VesperineApp, MissingModelFailsAfterLoadModelsErrorAndShutsDownClean)
{
    test::LogCapture log;
    EXPECT_EQ(mApp.Init(0x3F), -1);
    const std::string text = log.Text();
    EXPECT_NE(text.find("[E]  [Mesh]"), std::string::npos) << text;
    // Everything made so far goes back in TearDown; a live zone block would end the process there.
}

TEST_F(VesperineApp, MissingSceneShaderFailsBeforeTheModelAndTheOtherPrograms)
{
    mWorkspace.AddModel();
    mWorkspace.RemoveShader("Scene.frag");
    test::LogCapture log;
    EXPECT_EQ(mApp.Init(0x3F), -1);
    const std::string text = log.Text();
    EXPECT_EQ(text.find("[Mesh]"), std::string::npos) << text;
    EXPECT_EQ(text.find("shaders/Texture.vert\" successfully compiled", text.find("Scene.vert")), std::string::npos);
    EXPECT_EQ(mApp.mTextureShader.mProgram, 0u);
    EXPECT_EQ(mApp.mLightingShader.mProgram, 0u);
}

TEST_F(VesperineApp, WithoutTheRenderingBitInitRefuses)
{
    mWorkspace.AddModel();
    test::LogCapture log;
    EXPECT_EQ(mApp.Init(0x2F), -1);
    EXPECT_NE(log.Text().find("[E]  [Game] The viewer needs"), std::string::npos);
}

TEST_F(VesperineApp, SettingKeysWrapInSinglePrecision)
{
    mWorkspace.AddModel();
    ASSERT_EQ(mApp.Init(0x3F), 0);
    Ombrelux& renderer = mApp.Renderer();
    struct Case
    {
        KeyCode key;
        float Ombrelux::*setting;
        float start;
        int presses;
        float before; // after presses - 1
        float after;  // after presses
    };
    const Case cases[] = {
        {KeyCode::RightBracket, &Ombrelux::mAmbientFactor, 0.75f, 6, 1.0f, 0.0f},
        {KeyCode::RightBracket, &Ombrelux::mAmbientFactor, 0.0f, 20, 0.9500002f, 0.0f},
        {KeyCode::LeftBracket, &Ombrelux::mAmbientFactor, 0.75f, 15, 0.0499999f, 1.0f},
        {KeyCode::Semicolon, &Ombrelux::mRadius, 0.9f, 18, 0.0499998f, 5.0f},
        {KeyCode::Apostrophe, &Ombrelux::mRadius, 0.9f, 82, 4.9500008f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "key " << static_cast<int>(c.key) << " from " << c.start);
        if (c.setting == &Ombrelux::mAmbientFactor)
            renderer.SetAmbientFactor(c.start);
        else
            renderer.SetRadius(c.start);
        for (int i = 0; i < c.presses - 1; ++i)
            mApp.Press(c.key);
        // The decimal values above are rounded to seven digits.
        EXPECT_NEAR(renderer.*c.setting, c.before, 1e-7f);
        mApp.Press(c.key);
        EXPECT_EQ(renderer.*c.setting, c.after);
    }
    renderer.SetAmbientFactor(0.75f);
    for (int i = 0; i < 5; ++i)
        mApp.Press(KeyCode::RightBracket);
    EXPECT_EQ(renderer.mAmbientFactor, 1.0f); // exactly, and it stays since it is not above 1
    // From a wrap to 0: up gives exactly 0.05, down exactly 0, which stays; one more gives 1.
    mApp.Press(KeyCode::RightBracket);
    mApp.Press(KeyCode::RightBracket);
    EXPECT_EQ(renderer.mAmbientFactor, 0.05f);
    mApp.Press(KeyCode::LeftBracket);
    EXPECT_EQ(renderer.mAmbientFactor, 0.0f);
    mApp.Press(KeyCode::LeftBracket);
    EXPECT_EQ(renderer.mAmbientFactor, 1.0f);
}

TEST_F(VesperineApp, SampleKeysDoubleAndHalveWithinFourTo128)
{
    mWorkspace.AddModel();
    ASSERT_EQ(mApp.Init(0x3F), 0);
    Ombrelux& renderer = mApp.Renderer();
    mApp.Press(KeyCode::Minus);
    EXPECT_EQ(renderer.mKernelSize, 4u);
    for (uint32_t expected : {8u, 16u, 32u, 64u, 128u, 128u})
    {
        mApp.Press(KeyCode::Equals);
        EXPECT_EQ(renderer.mKernelSize, expected);
    }
    for (uint32_t expected : {64u, 32u, 16u, 8u, 4u, 4u})
    {
        mApp.Press(KeyCode::Minus);
        EXPECT_EQ(renderer.mKernelSize, expected);
    }
}

TEST_F(VesperineApp, TapsOnTheSampleRowStepRoundToFour)
{
    mWorkspace.AddModel();
    ASSERT_EQ(mApp.Init(0x3F), 0);
    // The row runs from 45 (included) to 60 (excluded).
    const float rows[] = {45.0f, 50.0f, 59.0f};
    int tap = 0;
    for (uint32_t expected : {8u, 16u, 32u, 64u, 128u, 4u, 8u})
    {
        mApp.Tap(10.0f, rows[tap++ % 3]);
        EXPECT_EQ(mApp.Renderer().mKernelSize, expected);
    }
    mApp.Tap(10.0f, 60.0f);
    mApp.Tap(1000.0f, 50.0f); // the right half
    EXPECT_EQ(mApp.Renderer().mKernelSize, 8u);
}

TEST_F(VesperineApp, QuitPostedBeforeTheLoopEndsItAfterOneFrame)
{
    mWorkspace.AddModel();
    ASSERT_EQ(mApp.Init(0x3F), 0);
    Event quit;
    std::memset(&quit, 0, sizeof(quit));
    quit.type = EventType::Quit;
    mApp.mEventBus->Post(quit);
    const size_t blocks = mApp.Zone()->GetAllocCount();
    mApp.Run();
    EXPECT_FALSE(mApp.mRunning);
    // The one frame ran: it turned the camera from its own default (-z) to the level view along +x.
    EXPECT_NEAR(mApp.mCamera.mFront.x, 1.0f, 1e-6f);
    EXPECT_EQ(mApp.mCamera.mPosition, glm::vec3(0.0f, 10.0f, 0.0f));
    // The overlay went with the loop: its texts' blocks are back, the bus's ring and the model's stay.
    EXPECT_EQ(mApp.Zone()->GetAllocCount(), blocks);
}

// Average brightness and greyness of a block of pixels.
struct Patch
{
    float brightness;
    float colourfulness; // mean of max - min channel
};

Patch Measure(int x, int y, int width, int height)
{
    const std::vector<Rgba> pixels = ReadPixels(x, y, width, height);
    Patch patch{0.0f, 0.0f};
    for (const Rgba& p : pixels)
    {
        patch.brightness += (p.r + p.g + p.b) / 3.0f;
        patch.colourfulness += std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b});
    }
    patch.brightness /= pixels.size();
    patch.colourfulness /= pixels.size();
    return patch;
}

class VesperineFrame : public VesperineApp
{
protected:
    void SetUp() override
    {
        VesperineApp::SetUp();
        mWorkspace.AddModel();
        ASSERT_EQ(mApp.Init(0x3F), 0);
        mApp.Prepare();
        mOverlay = std::make_unique<Overlay>(mApp.Zone());
        mOverlay->Init(mApp.Dpi());
        // As the first frame does: the eye goes to its start, the view turns level along +x.
        mApp.Move(16.0f);
        mApp.Turn();
    }
    void TearDown() override
    {
        mOverlay.reset();
        VesperineApp::TearDown();
    }

    std::unique_ptr<Overlay> mOverlay;
};

TEST_F(VesperineFrame, OverlayLinesStartWithTheirInitialTexts)
{
    const char* const expected[] = {"FPS: ",          "SSAO: Enabled", "SSAO Blur: Enabled",
                                    "SSAO Samples: ", "SSAO Radius: ", "Ambient Light: "};
    for (int i = 0; i < Overlay::kLineCount; ++i)
        EXPECT_STREQ(mOverlay->GetLine(i).mText, expected[i]);
}

TEST_F(VesperineFrame, FirstFrameShowsTheSettingsOverTheLitRoom)
{
    const FrameRate none;
    mApp.Render(*mOverlay, none.GetAverage());
    const char* const expected[] = {"FPS: 0.00",       "SSAO: Enabled",     "SSAO Blur: Enabled",
                                    "SSAO Samples: 4", "SSAO Radius: 0.90", "Ambient Factor: 0.75"};
    const glm::vec4 green(0, 1, 0, 1);
    const glm::vec4 colours[] = {glm::vec4(1, 1, 1, 1), green, green, glm::vec4(0, 2, 0, 1), green, green};
    for (int i = 0; i < Overlay::kLineCount; ++i)
    {
        EXPECT_STREQ(mOverlay->GetLine(i).mText, expected[i]);
        EXPECT_EQ(mOverlay->GetColour(i), colours[i]) << "line " << i + 1;
    }

    // Rows count from the bottom in GL. The room's far wall (albedo about 0.7) fills the upper view; lit it comes
    // out well above 40 of 255, while an empty or unlit frame is black.
    const Patch wall = Measure(100, 900 - 300, 40, 40);
    EXPECT_GT(wall.brightness, 40.0f);
    // The first line's glyphs are drawn in white over the frame: "FPS: 0.00" has a few dozen fully covered pixels
    // at 96 DPI, so 20 is met by the text and by nothing else in that corner of a beige wall.
    const std::vector<Rgba> line = ReadPixels(1, 900 - 14, 120, 13);
    const long white = std::count_if(line.begin(), line.end(),
                                     [](const Rgba& p) { return p.r == 255 && p.g == 255 && p.b == 255; });
    EXPECT_GT(white, 20);
}

TEST_F(VesperineFrame, EveryLineHasABlackShadowOnePixelDownAndRight)
{
    mApp.Render(*mOverlay, 0.0f);
    // The overlay's corner, rows from the top of the window.
    const int width = 240, height = 100;
    const std::vector<Rgba> box = ReadPixels(0, 900 - height, width, height);
    auto at = [&](int x, int row) { return box[static_cast<size_t>(height - 1 - row) * width + x]; };
    auto near = [](const Rgba& p, int r, int g, int b) {
        return std::abs(p.r - r) <= 3 && std::abs(p.g - g) <= 3 && std::abs(p.b - b) <= 3;
    };
    // The lit wall is never pure black, so a black pixel is a fully covered shadow pixel that the text leaves
    // open. The shadow is the text's own glyphs one pixel down and right, so one pixel up and left of it the text
    // covers fully as well and shows its colour exactly: white for line 1, green (the samples' (0, 2, 0) clamps
    // to it) for the others. The glyphs' lower right edges leave dozens of such pixels per line.
    int white = 0, green = 0, other = 0;
    for (int row = 1; row < height; ++row)
        for (int x = 1; x < width; ++x)
        {
            if (!near(at(x, row), 0, 0, 0))
                continue;
            const Rgba text = at(x - 1, row - 1);
            white += near(text, 255, 255, 255) ? 1 : 0;
            green += near(text, 0, 255, 0) ? 1 : 0;
            other += !near(text, 255, 255, 255) && !near(text, 0, 255, 0) ? 1 : 0;
        }
    EXPECT_GT(white, 10);
    EXPECT_GT(green, 50);
    EXPECT_EQ(other, 0);
}

TEST_F(VesperineFrame, SsaoOffShowsRedLinesAndTheCurrentValues)
{
    mApp.Press(KeyCode::O);
    mApp.Press(KeyCode::Equals);
    mApp.Press(KeyCode::RightBracket);
    mApp.Render(*mOverlay, 42.0f);
    EXPECT_STREQ(mOverlay->GetLine(0).mText, "FPS: 42.00");
    EXPECT_STREQ(mOverlay->GetLine(1).mText, "SSAO: Disabled");
    EXPECT_STREQ(mOverlay->GetLine(2).mText, "SSAO Blur: Disabled");
    EXPECT_STREQ(mOverlay->GetLine(3).mText, "SSAO Samples: 8");
    EXPECT_STREQ(mOverlay->GetLine(5).mText, "Ambient Factor: 0.80");
    EXPECT_EQ(mOverlay->GetColour(1), glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(mOverlay->GetColour(2), glm::vec4(1, 0, 0, 1));
    EXPECT_NEAR(mOverlay->GetColour(3).r, 0.4f, 1e-6f);
}

TEST_F(VesperineFrame, DisplayModesShowLitGreyAndQuadrantViews)
{
    mApp.Render(*mOverlay, 0.0f);
    const Patch lit = Measure(300, 300, 64, 64);
    mApp.Press(KeyCode::T);
    ASSERT_EQ(mApp.mDisplayMode, DisplayMode::Occlusion);
    mApp.Render(*mOverlay, 0.0f);
    const Patch grey = Measure(300, 300, 64, 64);
    mApp.Press(KeyCode::T);
    ASSERT_EQ(mApp.mDisplayMode, DisplayMode::GBuffer);
    mApp.Render(*mOverlay, 0.0f);
    const Patch quadrant = Measure(1100, 200, 64, 64); // bottom right: the occlusion quadrant
    const Patch albedo = Measure(300, 200, 64, 64);    // bottom left: the albedo quadrant

    // The room's colours differ by some 60 of 255 between channels, so 20 tells coloured from grey; the occlusion
    // view is one channel shown as grey, which allows a rounding step at most.
    EXPECT_GT(lit.colourfulness, 20.0f);
    EXPECT_LE(grey.colourfulness, 1.0f);
    EXPECT_GT(grey.brightness, 100.0f); // open wall: little occlusion, so well above mid grey
    EXPECT_LE(quadrant.colourfulness, 1.0f);
    EXPECT_GT(albedo.colourfulness, 20.0f);
}
}
