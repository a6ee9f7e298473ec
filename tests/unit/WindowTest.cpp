#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ScopedEnv.h"
#include "TestSupport.h"
#include "Window.h"

namespace
{
// What the DPI query below reports instead of SDL, when set.
struct FakeDpi
{
    bool active = false;
    float horizontal = 0.0f;
    int displayIndex = -100;
    bool askedDiagonal = false;
    bool askedVertical = false;
};
FakeDpi gFakeDpi;

// One OpenGL attribute request, with how many bytes of standard output had been written when it was made.
struct AttributeCall
{
    SDL_GLattr attribute;
    int value;
    off_t written;
};
bool gRecordAttributes = false;
std::vector<AttributeCall> gAttributeCalls;
}

// The offscreen driver knows no DPI, so this binary's own definition stands in front of SDL's to report one.
extern "C" int SDL_GetDisplayDPI(int displayIndex, float* ddpi, float* hdpi, float* vdpi)
{
    using DpiFunction = int (*)(int, float*, float*, float*);
    static const auto real = reinterpret_cast<DpiFunction>(dlsym(RTLD_NEXT, "SDL_GetDisplayDPI"));
    if (!gFakeDpi.active)
        return real(displayIndex, ddpi, hdpi, vdpi);
    gFakeDpi.displayIndex = displayIndex;
    gFakeDpi.askedDiagonal = ddpi != nullptr;
    gFakeDpi.askedVertical = vdpi != nullptr;
    *hdpi = gFakeDpi.horizontal;
    return 0;
}

// Passes every request on to SDL; while recording, notes it first, so that the order of calls and log lines shows.
extern "C" int SDL_GL_SetAttribute(SDL_GLattr attribute, int value)
{
    using AttributeFunction = int (*)(SDL_GLattr, int);
    static const auto real = reinterpret_cast<AttributeFunction>(dlsym(RTLD_NEXT, "SDL_GL_SetAttribute"));
    if (gRecordAttributes)
    {
        fflush(stdout);
        gAttributeCalls.push_back({attribute, value, lseek(STDOUT_FILENO, 0, SEEK_CUR)});
    }
    return real(attribute, value);
}

namespace
{
const char kSizeLine[] = "[I]  [Window] Opening window of size: 1440 x 900";
const char kDpiWarning[] = "[W]  [Window] Couldn't get display DPI; returning a default value";

int GLAttribute(SDL_GLattr attribute)
{
    int value = -100;
    SDL_GL_GetAttribute(attribute, &value);
    return value;
}

// SDL's offscreen driver unless one is set (Xvfb's X11 serves as well): real windows without a display, and no DPI
// to report.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "these tests watch the video subsystem come and go";
    }
    void TearDown() override
    {
        gFakeDpi = FakeDpi();
        gRecordAttributes = false;
        gAttributeCalls.clear();
    }

    test::ScopedEnv mDriver{"SDL_VIDEODRIVER", "offscreen", false};
};
}

TEST_F(WindowTest, InitOpensAnOpenGLWindowOfTheAskedSize)
{
    auto* window = new Window("Vesperine", 1440, 900, WindowMode::Windowed);
    EXPECT_EQ(window->mSdlWindow, nullptr);
    test::LogCapture capture;
    gRecordAttributes = true;
    ASSERT_EQ(window->Init(), 0);
    gRecordAttributes = false;
    const std::string text = capture.Text();
    EXPECT_EQ(test::StripStamp(text), std::string(kSizeLine) + "\n");

    // The size line first, then exactly these requests in this order, and nothing logged after them.
    const std::vector<std::pair<SDL_GLattr, int>> requests = {
        {SDL_GL_ACCELERATED_VISUAL, 1},   {SDL_GL_CONTEXT_MAJOR_VERSION, 4},
        {SDL_GL_CONTEXT_MINOR_VERSION, 1}, {SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE},
        {SDL_GL_DOUBLEBUFFER, 1},          {SDL_GL_DEPTH_SIZE, 24},
    };
    ASSERT_EQ(gAttributeCalls.size(), requests.size());
    for (size_t i = 0; i < requests.size(); ++i)
    {
        EXPECT_EQ(gAttributeCalls[i].attribute, requests[i].first) << "request " << i;
        EXPECT_EQ(gAttributeCalls[i].value, requests[i].second) << "request " << i;
        EXPECT_EQ(gAttributeCalls[i].written, static_cast<off_t>(text.size())) << "request " << i;
    }

    ASSERT_NE(window->mSdlWindow, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window->mSdlWindow), "Vesperine");
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window->mSdlWindow, &width, &height);
    EXPECT_EQ(width, 1440);
    EXPECT_EQ(height, 900);
    EXPECT_EQ(window->mWidth, 1440u);
    EXPECT_EQ(window->mHeight, 900u);
    const uint32_t flags = SDL_GetWindowFlags(window->mSdlWindow);
    EXPECT_NE(flags & SDL_WINDOW_OPENGL, 0u);
    EXPECT_NE(flags & SDL_WINDOW_ALLOW_HIGHDPI, 0u);
    EXPECT_EQ(flags & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);

    // The attributes must let the renderer make its 4.1 core context on this window. SDL reads the depth size back
    // from the current context; the double-buffer request cannot be read back, as the offscreen driver draws into a
    // single-buffered surface.
    SDL_GLContext context = SDL_GL_CreateContext(window->mSdlWindow);
    ASSERT_NE(context, nullptr) << SDL_GetError();
    EXPECT_GE(GLAttribute(SDL_GL_DEPTH_SIZE), 24); // a minimum; GLX under Xvfb gives 32
    SDL_GL_DeleteContext(context);

    delete window;
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST_F(WindowTest, ModeChoosesTheFullscreenFlag)
{
    const struct
    {
        int mode;
        uint32_t fullscreen; // the bits of SDL_WINDOW_FULLSCREEN_DESKTOP that are set
    } cases[] = {
        {0, 0},
        {1, SDL_WINDOW_FULLSCREEN},
        {2, SDL_WINDOW_FULLSCREEN_DESKTOP},
        {3, 0},
        {-1, 0},
    };
    for (const auto& c : cases)
    {
        Window window("Vesperine", 640, 480, static_cast<WindowMode>(c.mode));
        test::LogCapture capture;
        ASSERT_EQ(window.Init(), 0) << "mode " << c.mode;
        EXPECT_EQ(SDL_GetWindowFlags(window.mSdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP, c.fullscreen)
            << "mode " << c.mode;
    }
}

TEST_F(WindowTest, FailedCreationLeavesNoWindowAndTheDestructorStillQuitsVideo)
{
    // SDL refuses windows wider than 16384 pixels.
    auto* window = new Window("Vesperine", 20000, 900, WindowMode::Windowed);
    test::LogCapture capture;
    EXPECT_EQ(window->Init(), -1);
    const std::vector<std::string> lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[I]  [Window] Opening window of size: 20000 x 900");
    EXPECT_EQ(lines[1], "[E]  [Window] Unable to create window: Window is too large.");
    EXPECT_EQ(window->mSdlWindow, nullptr);
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "video stays up until the destructor";
    delete window;
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST_F(WindowTest, VideoThatDoesNotStartLogsOneErrorLine)
{
    test::ScopedEnv driver("SDL_VIDEODRIVER", "no-such-driver");
    auto* window = new Window("Vesperine", 1440, 900, WindowMode::Windowed);
    test::LogCapture capture;
    gRecordAttributes = true;
    EXPECT_EQ(window->Init(), -1);
    EXPECT_TRUE(gAttributeCalls.empty()) << "no attribute is set without video";
    const std::vector<std::string> lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string prefix = "[E]  [Window] Couldn't initialize window subsystem: ";
    EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), prefix.size()) << "SDL's text follows";
    EXPECT_EQ(window->mSdlWindow, nullptr);
    delete window;
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST_F(WindowTest, UnknownDpiGives96AndWarnsOnEveryCall)
{
    Window window("Vesperine", 1440, 900, WindowMode::Windowed);
    ASSERT_EQ(window.Init(), 0);
    test::LogCapture capture;
    EXPECT_EQ(window.GetDisplayDpi(), 96);
    EXPECT_EQ(window.GetDisplayDpi(), 96);
    EXPECT_EQ(capture.Lines(), std::vector<std::string>(2, kDpiWarning));
}

TEST_F(WindowTest, ReportedDpiIsTruncated)
{
    Window window("Vesperine", 1440, 900, WindowMode::Windowed);
    ASSERT_EQ(window.Init(), 0);
    gFakeDpi.active = true;
    const struct
    {
        float reported;
        int dpi;
    } cases[] = {{143.9f, 143}, {96.0f, 96}, {72.5f, 72}};
    for (const auto& c : cases)
    {
        gFakeDpi.horizontal = c.reported;
        test::LogCapture capture;
        EXPECT_EQ(window.GetDisplayDpi(), c.dpi) << "reported " << c.reported;
        EXPECT_TRUE(capture.Lines().empty());
    }
    EXPECT_EQ(gFakeDpi.displayIndex, SDL_GetWindowDisplayIndex(window.mSdlWindow));
    EXPECT_FALSE(gFakeDpi.askedDiagonal) << "only the horizontal DPI is asked for";
    EXPECT_FALSE(gFakeDpi.askedVertical) << "only the horizontal DPI is asked for";
}

TEST_F(WindowTest, DpiOfAWindowThatFailedToOpenIsTheDefault)
{
    Window window("Vesperine", 20000, 900, WindowMode::Windowed);
    ASSERT_EQ(window.Init(), -1);
    test::LogCapture capture;
    EXPECT_EQ(window.GetDisplayDpi(), 96);
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{kDpiWarning});
}
