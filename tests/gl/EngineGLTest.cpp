/*
 * Checks that Engine brings up the subsystems named by its flag bits in a fixed order, stops at
 * the first failure, and on Shutdown deletes in reverse whatever exists. A subclass opens the
 * engine's members to the tests, and the log lines captured during Init serve as the record of
 * which steps ran and when. Scenarios that quit SDL or cap memory run in a child process through
 * RunAlone, which turns their failures into an exit code. The tests that stay in the parent
 * process never call Shutdown there.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <SDL.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Engine.h"
#include "EventBus.h"
#include "InputDriver.h"
#include "Logger.h"
#include "Renderer.h"
#include "TestSupport.h"
#include "Window.h"
#include "ZoneAllocator.h"

namespace
{
// The line of 80 dashes that Init logs above and below its start-up message.
const std::string kRule = "[I]  [Game] " + std::string(80, '-');

// Run does nothing because the tests call Init and Shutdown themselves. The using declarations
// make the members public, so that tests can inspect them and, for the deletion order, put in
// objects of their own.
class TestEngine : public Engine
{
public:
    TestEngine() : Engine("Engine test") {}
    void Run() override {}

    using Engine::mAllocator;
    using Engine::mEventBus;
    using Engine::mInputDriver;
    using Engine::mLogger;
    using Engine::mRenderer;
    using Engine::mRunning;
    using Engine::mTitle;
    using Engine::mWindow;
};

// Engine::Shutdown ends every SDL subsystem, which the rest of this test process still needs; so each scenario
// runs in a fresh process of its own and passes when that process ends with 0.
template <typename Scenario>
void RunAlone(Scenario scenario)
{
    // In this style the child starts the test binary anew instead of only forking, so it inherits
    // none of the parent's SDL or GL state. Code that a test places before RunAlone therefore runs
    // in both processes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The reporter collects the scenario's failures in an array; they are then printed and turned
    // into exit code 1. A failed ASSERT leaves only the scenario, so its message still gets out.
    // _exit skips the exit handlers and static destructors, which is why stdout is flushed by
    // hand.
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            // The child's failures reach the parent only through its stderr and exit code.
            ::testing::TestPartResultArray failures;
            {
                ::testing::ScopedFakeTestPartResultReporter reporter(
                    ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
                scenario();
            }
            for (int i = 0; i < failures.size(); ++i)
                fprintf(stderr, "%s:%d: %s\n", failures.GetTestPartResult(i).file_name(),
                        failures.GetTestPartResult(i).line_number(), failures.GetTestPartResult(i).message());
            fflush(stdout);
            _exit(failures.size() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Finds the first line that starts with prefix, or gives lines.size() if there is none, so a
// caller must compare with the size. Searching backwards from position 0 can match only at the
// start of a line.
size_t IndexOf(const std::vector<std::string>& lines, const std::string& prefix)
{
    const auto found = std::find_if(lines.begin(), lines.end(),
                                    [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    return static_cast<size_t>(found - lines.begin());
}

// A failed ASSERT returns from this helper alone and the caller goes on, so callers that index
// further lines check the size themselves.
void ExpectBanner(const std::vector<std::string>& lines)
{
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], kRule);
    EXPECT_EQ(lines[1], "[I]  [Game] Engine starting up...");
    EXPECT_EQ(lines[2], kRule);
}

// Where the probes below report their end. It must point at a living vector before a probe is
// deleted.
std::vector<std::string>* gDeleted = nullptr;

// Called from the probes' destructor bodies, which run before those of their bases, so the names
// appear in the order in which the deletions begin.
void Deleted(const char* what)
{
    gDeleted->push_back(what);
}

struct ProbeInputDriver : InputDriver
{
    ~ProbeInputDriver() override { Deleted("input driver"); }
};

struct ProbeRenderer : Renderer
{
    explicit ProbeRenderer(Window* window) : Renderer(window) {}
    ~ProbeRenderer() override { Deleted("renderer"); }
};

struct ProbeWindow : Window
{
    ProbeWindow() : Window("Probe", 1, 1, WindowMode::Windowed) {}
    ~ProbeWindow() override { Deleted("window"); }
};

struct ProbeEventBus : EventBus
{
    ~ProbeEventBus() override { Deleted("event bus"); }
};

struct ProbeAllocator : ZoneAllocator
{
    ProbeAllocator() : ZoneAllocator(1 << 16) {}
    ~ProbeAllocator() override { Deleted("allocator"); }
};
}

// The capture starts before the engine exists, so a line logged by the constructor would be
// caught. Construction stores the title and leaves the rest to Init.
TEST(EngineTest, ConstructionTouchesNothing)
{
    test::LogCapture log;
    TestEngine engine;
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(engine.mTitle, "Engine test");
    EXPECT_FALSE(engine.mRunning);
    EXPECT_EQ(engine.mLogger, nullptr);
    EXPECT_EQ(engine.mAllocator, nullptr);
    EXPECT_EQ(engine.mEventBus, nullptr);
    EXPECT_EQ(engine.mWindow, nullptr);
    EXPECT_EQ(engine.mRenderer, nullptr);
    EXPECT_EQ(engine.mInputDriver, nullptr);
}

class EngineNoSteps : public ::testing::TestWithParam<int>
{
};

// No step bits (bit 0x01 has no step): the banner alone, and a Shutdown that only quits SDL.
TEST_P(EngineNoSteps, LogsOnlyTheBanner)
{
    const int flags = GetParam();
    RunAlone([flags] {
        TestEngine engine;
        // Starts one SDL subsystem by hand. Without it nothing would be running, and the
        // SDL_WasInit check at the end would pass even if Shutdown never quit SDL.
        SDL_InitSubSystem(SDL_INIT_EVENTS);
        test::LogCapture log;
        EXPECT_EQ(engine.Init(flags), 0);
        engine.Shutdown();
        const std::vector<std::string> lines = log.Lines();
        EXPECT_EQ(lines.size(), 3u);
        ExpectBanner(lines);
        // The logger is set even when no step is asked for.
        EXPECT_EQ(engine.mLogger, Logger::Instance());
        EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
    });
}

// The cases are named in words because a test name may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Flags, EngineNoSteps, ::testing::Values(0x00, 0x01),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("None") : std::string("BitOneAlone");
                         });

// Each step line comes first, then the lines of the object it made, in the fixed order of the steps.
TEST(EngineTest, AllFlagsBringTheStepsUpInOrder)
{
    RunAlone([] {
        TestEngine engine;
        test::LogCapture log;
        EXPECT_EQ(engine.Init(0x3F), 0);
        const std::vector<std::string> lines = log.Lines();
        ExpectBanner(lines);
        // The entries are matched as prefixes, and other lines may stand between them; only their
        // relative order counts.
        const char* const sequence[] = {
            "[I]  [Game] Initialising memory allocation subsystem",
            "[I]  [ZoneAllocator] ",
            "[I]  [Game] Initialising event bus subsystem",
            "[I]  [Game] Initialising window subsystem",
            "[I]  [Window] Opening window of size: 1440 x 900",
            "[I]  [Game] Initialising rendering subsystem",
            "[I]  [Renderer] OpenGL context initialized",
            "[I]  [Shader] Shader program successfully linked",
            "[I]  [Game] Initialising input subsystem",
            "[I]  [InputDriver] Found ",
        };
        // The banner takes indices 0 to 2, so the first step has to appear at 3 or later.
        size_t previous = 2;
        for (const char* expected : sequence)
        {
            // A missing line gives lines.size(), which then becomes previous, so the entries after
            // it are reported as out of order as well.
            const size_t at = IndexOf(lines, expected);
            EXPECT_LT(at, lines.size()) << "missing: " << expected;
            EXPECT_GT(at, previous) << "out of order: " << expected;
            previous = at;
        }
        // The input driver's line must also be the last one logged.
        EXPECT_EQ(previous, lines.size() - 1);
        EXPECT_NE(engine.mAllocator, nullptr);
        EXPECT_NE(engine.mEventBus, nullptr);
        ASSERT_NE(engine.mWindow, nullptr);
        EXPECT_EQ(engine.mWindow->mTitle, "Engine test");
        EXPECT_EQ(engine.mWindow->mMode, WindowMode::Windowed);
        EXPECT_NE(engine.mRenderer, nullptr);
        EXPECT_NE(engine.mInputDriver, nullptr);
        engine.Shutdown();
    });
}

// The window cannot open: Init stops there, and Shutdown still takes down what exists (a bus left behind would
// trip the live-block check).
TEST(EngineTest, WindowFailureStopsInitAndShutdownStillCleansUp)
{
    RunAlone([] {
        // Names an EGL library that does not exist, so that SDL cannot create a GL window. It has
        // to be set before SDL starts its video driver, and as it is set in the child it does not
        // reach other tests.
        setenv("SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so", 1);
        TestEngine engine;
        test::LogCapture log;
        EXPECT_EQ(engine.Init(0x3F), -1);
        const std::vector<std::string> lines = log.Lines();
        ExpectBanner(lines);
        // Guards the fixed indices below; the exact count comes last, after the checks that say
        // more about what went wrong.
        ASSERT_GE(lines.size(), 9u);
        EXPECT_EQ(lines[3], "[I]  [Game] Initialising memory allocation subsystem");
        EXPECT_EQ(lines[4].rfind("[I]  [ZoneAllocator] ", 0), 0u);
        EXPECT_EQ(lines[5], "[I]  [Game] Initialising event bus subsystem");
        EXPECT_EQ(lines[6], "[I]  [Game] Initialising window subsystem");
        EXPECT_EQ(lines[7], "[I]  [Window] Opening window of size: 1440 x 900");
        // SDL words the reason itself, so only the part before it is compared.
        EXPECT_EQ(lines.back().rfind("[E]  [Window] Unable to create window: ", 0), 0u) << lines.back();
        EXPECT_EQ(lines.size(), 9u);
        // The window that failed to open stays in its member for Shutdown to delete, while the
        // later steps were never reached.
        EXPECT_NE(engine.mWindow, nullptr);
        EXPECT_EQ(engine.mRenderer, nullptr);
        EXPECT_EQ(engine.mInputDriver, nullptr);
        engine.Shutdown();
    });
}

// Caps this process's address space a quarter gigabyte above what it maps now, too little for the engine's heap.
void DenyTheHeap()
{
    // The first number in statm is the mapped size in pages. With 50000 pages of 4096 bytes that
    // is 204800000 bytes, and adding 256 x 2^20 = 268435456 gives a cap of 473235456.
    long pages = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    ASSERT_NE(statm, nullptr);
    ASSERT_EQ(fscanf(statm, "%ld", &pages), 1);
    fclose(statm);
    const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (256u << 20);
    // Soft and hard limit are lowered together, which an ordinary process cannot undo, so this
    // belongs only in a child process.
    const rlimit cap = {limit, limit};
    ASSERT_EQ(setrlimit(RLIMIT_AS, &cap), 0);
}

// The heap cannot be had: Init ends right after the allocator's error, and Shutdown deletes the allocator
// without tripping the live-block check.
TEST(EngineTest, HeapFailureStopsInitAfterTheAllocatorsError)
{
    RunAlone([] {
        // Comes first so that the cap is in force during Init. What is left still serves the log
        // capture and other small allocations, while the 512 megabyte heap goes over it.
        DenyTheHeap();
        TestEngine engine;
        test::LogCapture log;
        EXPECT_EQ(engine.Init(0x3F), -1);
        // The whole list is compared, so a line logged after the error would fail the test too.
        EXPECT_EQ(log.Lines(), (std::vector<std::string>{kRule, "[I]  [Game] Engine starting up...", kRule,
                                                   "[I]  [Game] Initialising memory allocation subsystem",
                                                   "[E]  [ZoneAllocator] Couldn't allocate a 512 megabyte heap"}));
        EXPECT_NE(engine.mAllocator, nullptr);
        EXPECT_EQ(engine.mEventBus, nullptr);
        EXPECT_EQ(engine.mWindow, nullptr);
        engine.Shutdown();
    });
}

// A set of flags that lacks a step another one needs, with the error line it must give.
struct RefusedFlags
{
    const char* name;
    int flags;
    const char* line;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RefusedFlags& c, std::ostream* out)
{
    *out << c.name;
}

class EngineRefusedFlags : public ::testing::TestWithParam<RefusedFlags>
{
};

// A step without the one it stands on is refused after the banner, before any step runs.
TEST_P(EngineRefusedFlags, FailBeforeAnyStep)
{
    // Runs in this process without RunAlone, since a refused Init creates no subsystem and
    // Shutdown is not called.
    TestEngine engine;
    test::LogCapture log;
    EXPECT_EQ(engine.Init(GetParam().flags), -1);
    const std::vector<std::string> lines = log.Lines();
    ExpectBanner(lines);
    // Three banner lines and the one error; this also guards the index below.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], GetParam().line);
    EXPECT_EQ(engine.mAllocator, nullptr);
    EXPECT_EQ(engine.mEventBus, nullptr);
    EXPECT_EQ(engine.mWindow, nullptr);
    EXPECT_EQ(engine.mRenderer, nullptr);
}

// 0x3D is 0x3F without 0x02, the memory step, and 0x36 is 0x3F without 0x08, the window step, and
// 0x01. The steps whose needs are met are still asked for, yet none of them may run.
INSTANTIATE_TEST_SUITE_P(
    Flags, EngineRefusedFlags,
    ::testing::Values(
        RefusedFlags{"BusWithoutMemory", 0x3D,
                     "[E]  [Game] The event bus subsystem needs the memory allocation subsystem"},
        RefusedFlags{"RenderingWithoutWindow", 0x36, "[E]  [Game] The rendering subsystem needs the window subsystem"}),
    [](const ::testing::TestParamInfo<RefusedFlags>& info) { return std::string(info.param.name); });

// The block of 64 bytes is left allocated on purpose, so the assertion in Shutdown ends the child
// process. This needs a build with assertions on: with NDEBUG defined assert does nothing. The
// pattern accepts any line number, so edits to Engine.cpp do not break it.
TEST(EngineTest, LiveBlockAtShutdownAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TestEngine engine;
            engine.Init(Subsystem::Memory);
            engine.mAllocator->Allocate(64, 5);
            engine.Shutdown();
        },
        "Engine\\.cpp:[0-9]+: .*Assertion `mAllocator->GetAllocCount\\(\\) == 0' failed");
}

// The members are filled by hand instead of by Init, so the deletions can be watched without
// opening a window or loading shaders.
TEST(EngineTest, ShutdownDeletesInReverseOrderThenQuitsSDL)
{
    RunAlone([] {
        std::vector<std::string> deleted;
        // The vector is declared before the engine, so it outlives the engine and its probes.
        gDeleted = &deleted;
        TestEngine engine;
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
        // Nothing is allocated from this probe, so the live-block check in Shutdown finds a count
        // of 0.
        engine.mAllocator = new ProbeAllocator();
        engine.mEventBus = new ProbeEventBus();
        engine.mWindow = new ProbeWindow();
        // The renderer is handed the window, so the window is made first; deleting in reverse lets
        // the renderer go while its window still exists.
        engine.mRenderer = new ProbeRenderer(engine.mWindow);
        engine.mInputDriver = new ProbeInputDriver();
        engine.Shutdown();
        // The exact reverse of the order in which Init creates them.
        EXPECT_EQ(deleted,
                  (std::vector<std::string>{"input driver", "renderer", "window", "event bus", "allocator"}));
        EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
    });
}
