// The viewer's frame on the prepared atrium at 1440 x 900, measured pass by pass with GL timer queries, for
// several kernel sizes; the start-up up to the first frame; and the heap allocations of steady-state frames.
// Run from the project root (it reads models/, shaders/ and fonts/ like the viewer), e.g.
//   SDL_VIDEODRIVER=offscreen build/bench/ombrelux_bench

#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "Allocator.h"
#include "EventBus.h"
#include "FrameRate.h"
#include "Mesh.h"
#include "Model.h"
#include "Ombrelux.h"
#include "Overlay.h"
#include "Texture.h"
#include "Timer.h"
#include "Vesperine.h"
#include "Window.h"
#include "ZoneArray.h"

namespace
{
std::atomic<bool> gCountingNew{false};
std::atomic<size_t> gNewCount{0};
}

// Every allocation of the program's own C++ code goes through here. Kept out of line, so that the compiler does
// not pair the inlined malloc with a delete it cannot see.
__attribute__((noinline)) void* operator new(size_t size)
{
    if (gCountingNew.load(std::memory_order_relaxed))
        gNewCount.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

__attribute__((noinline)) void operator delete(void* block) noexcept
{
    std::free(block);
}

__attribute__((noinline)) void operator delete(void* block, size_t) noexcept
{
    std::free(block);
}

namespace
{
// Counts the zone allocations made through it; everything else goes to the engine's zone.
class CountingAllocator : public Allocator
{
public:
    explicit CountingAllocator(Allocator* zone) : mAllocations(0), mZone(zone) {}
    ~CountingAllocator() override { delete mZone; }

    int Init() override { return mZone->Init(); }
    void* Allocate(size_t size, int tag) override
    {
        ++mAllocations;
        return mZone->Allocate(size, tag);
    }
    void Free(void* pointer) override { mZone->Free(pointer); }
    size_t GetAllocCount() override { return mZone->GetAllocCount(); }

    size_t mAllocations;

private:
    Allocator* mZone;
};

enum Pass
{
    Geometry,
    Occlusion,
    Blur,
    Lighting,
    OverlayPass,
    PassCount,
};

const char* const kPassNames[PassCount] = {"geometry_ms", "occlusion_ms", "blur_ms", "lighting_ms", "overlay_ms"};

double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

// The viewer with its frame loop opened up: the same steps as Vesperine::Run, one timer query per pass.
class BenchViewer : public Vesperine
{
public:
    int Start()
    {
        Timer startup;
        if (Init(0x3F) != 0)
            return -1;
        mCounting = new CountingAllocator(mAllocator);
        mAllocator = mCounting;
        Prepare();
        mOverlay = new Overlay(mAllocator);
        mOverlay->Init(mWindow->GetDisplayDpi());
        glGenQueries(PassCount, mQueries);
        Frame();
        mStartupMs = startup.GetDeltaMs();
        mModelMs = TimeModelLoad();
        return 0;
    }

    void Stop()
    {
        glDeleteQueries(PassCount, mQueries);
        delete mOverlay;
        Shutdown();
    }

    // One frame as the loop runs it; returns the pass times in milliseconds.
    void Frame(double* passMs = nullptr)
    {
        mEventBus->Dispatch();
        Move(mMovementTimer.GetDeltaMs());
        Turn();
        Ombrelux* renderer = GetOmbrelux();
        Measure(Geometry, [this] { DrawGeometry(); });
        Measure(Occlusion, [renderer] { renderer->SSAOPass(); });
        Measure(Blur, [renderer] { renderer->BlurPass(); });
        Measure(Lighting, [renderer] { renderer->LightingPass(); });
        Measure(OverlayPass, [this, renderer] {
            mOverlay->Update(*renderer, mFrameRate.GetAverage());
            mOverlay->Draw(*mRenderer);
        });
        Swap();
        for (int pass = 0; pass < PassCount; ++pass)
        {
            GLuint64 ns = 0;
            glGetQueryObjectui64v(mQueries[pass], GL_QUERY_RESULT, &ns);
            if (passMs != nullptr)
                passMs[pass] = static_cast<double>(ns) / 1e6;
        }
        mFrameRate.AddFrame(mFrameTimer.GetDeltaMs());
    }

    Ombrelux& Renderer() { return *GetOmbrelux(); }
    size_t ZoneAllocations() const { return mCounting->mAllocations; }

    float mStartupMs = 0.0f;
    float mModelMs = 0.0f;

private:
    template <typename Draw>
    void Measure(Pass pass, Draw draw)
    {
        glBeginQuery(GL_TIME_ELAPSED, mQueries[pass]);
        draw();
        glEndQuery(GL_TIME_ELAPSED);
    }

    // The model alone, loaded once more into a root and arrays of its own.
    float TimeModelLoad()
    {
        SceneGraphNode root;
        Mesh* meshes = nullptr;
        Texture* textures = nullptr;
        Timer timer;
        LoadModel(mAllocator, &root, &meshes, &textures);
        const float ms = timer.GetDeltaMs();
        DestroyZoneArray(mAllocator, meshes);
        DestroyZoneArray(mAllocator, textures);
        return ms;
    }

    CountingAllocator* mCounting = nullptr;
    Overlay* mOverlay = nullptr;
    GLuint mQueries[PassCount] = {};
    Timer mMovementTimer;
    Timer mFrameTimer;
    FrameRate mFrameRate;
};

BenchViewer* gViewer = nullptr;

void BM_Startup(benchmark::State& state)
{
    for (auto unused : state)
        benchmark::DoNotOptimize(unused);
    state.counters["start_to_first_frame_ms"] = gViewer->mStartupMs;
    state.counters["model_load_ms"] = gViewer->mModelMs;
}

void BM_Frame(benchmark::State& state)
{
    gViewer->Renderer().SetKernelSize(static_cast<uint32_t>(state.range(0)));
    // Past the frame-rate window, so that the overlay lines have reached their length and their blocks.
    for (int warmUp = 0; warmUp < 2 * FrameRate::kWindow; ++warmUp)
        gViewer->Frame();
    std::vector<double> frames;
    frames.reserve(static_cast<size_t>(state.max_iterations));
    double passTotals[PassCount] = {};
    const size_t zoneBefore = gViewer->ZoneAllocations();
    gNewCount = 0;
    gCountingNew = true;
    for (auto unused : state)
    {
        Timer frame;
        double passMs[PassCount];
        gViewer->Frame(passMs);
        frames.push_back(frame.GetDeltaMs());
        for (int pass = 0; pass < PassCount; ++pass)
            passTotals[pass] += passMs[pass];
        benchmark::DoNotOptimize(unused);
    }
    gCountingNew = false;
    const double count = static_cast<double>(frames.size());
    for (int pass = 0; pass < PassCount; ++pass)
        state.counters[kPassNames[pass]] = passTotals[pass] / count;
    state.counters["frame_median_ms"] = Percentile(frames, 0.5);
    state.counters["frame_p95_ms"] = Percentile(frames, 0.95);
    state.counters["new_calls"] = static_cast<double>(gNewCount.load());
    state.counters["zone_allocs"] = static_cast<double>(gViewer->ZoneAllocations() - zoneBefore);
}
}

BENCHMARK(BM_Startup)->Iterations(1);
BENCHMARK(BM_Frame)->Arg(4)->Arg(16)->Arg(64)->Arg(128)->Iterations(40)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchViewer viewer;
    if (viewer.Start() != 0)
    {
        fprintf(stderr, "the viewer did not start; run from the project root after the set-up\n");
        viewer.Shutdown();
        return 1;
    }
    gViewer = &viewer;
    benchmark::RunSpecifiedBenchmarks();
    viewer.Stop();
    benchmark::Shutdown();
    return 0;
}
