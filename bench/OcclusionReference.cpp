// The occlusion pass measured against ray-traced ambient occlusion on the prepared atrium.
//
// For a few views inside the atrium it runs the viewer's real passes (offscreen, at half the window's size each
// way), reads back the G-buffer and the occlusion before and after the blur, and traces a reference for every
// pixel with Embree over the same triangles: 256 cosine-weighted rays of length R from the rasterised point (a
// hair above its geometric normal); the reference is the share of rays that hit nothing. It prints, per view and
// pooled, how far the picture is from it, for 16 and 64 samples and radius 0.9 and 0.5; the GPU time of the
// occlusion and blur passes; and writes one PNG per view. Every shader variant is measured in the same run with
// the same kernels. Run from the project root after the set-up, e.g.
//   SDL_VIDEODRIVER=offscreen build/bench/ombrelux_occlusion_reference [out-dir]

#include <glad/gl.h>
#include <png.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "Mesh.h"
#include "Model.h"
#include "OcclusionMetrics.h"
#include "Ombrelux.h"
#include "Parallel.h"
#include "RayReference.h"
#include "SceneGraphNode.h"
#include "Shader.h"
#include "Texture.h"
#include "Vesperine.h"
#include "Window.h"
#include "ZoneAllocator.h"
#include "ZoneArray.h"

namespace
{
// Half the viewer's 1440 x 900 each way: the same aspect and field of view, a quarter of the rays.
constexpr int kWidth = 720;
constexpr int kHeight = 450;
constexpr size_t kHeapSize = 536870912;
// Kernels drawn per setting: the figures are means over them, and every variant sees the same ones.
constexpr int kKernelDraws = 3;
constexpr int kTimingRuns = 11;
const uint32_t kSampleCounts[] = {16, 64};
const std::vector<float> kRadii = {0.5f, 0.9f}; // ascending, as RayReference::Openness wants them
// The setting that the pictures show and the aims are set for.
constexpr uint32_t kShownSamples = 64;
constexpr size_t kShownRadius = 1;

struct View
{
    const char* name;
    glm::vec3 eye;
    glm::vec3 target;
};

// Picked by their pictures: the courtyard floor with the far arcade; the colonnade's columns against the side wall
// and its doorway; the ground-floor arcade, whose arches spring from the wall beside the windows; the upper gallery
// with its balustrade and column bases.
const View kViews[] = {
    {"open-floor", {-60.0f, 10.0f, -3.0f}, {-20.0f, 0.0f, 0.0f}},
    {"colonnade", {70.0f, 10.0f, 22.0f}, {20.0f, 6.0f, 25.0f}},
    {"arch-wall", {60.0f, 12.0f, 45.0f}, {20.0f, 18.0f, 45.0f}},
    {"upper-gallery", {60.0f, 52.0f, 45.0f}, {20.0f, 52.0f, 45.0f}},
};
constexpr int kViewCount = sizeof(kViews) / sizeof(kViews[0]);

struct Variant
{
    const char* name;
    const char* occlusion;
    const char* blur;
};

const Variant kVariants[] = {
    {"baseline", "bench/shaders/SSAO-baseline.frag", "bench/shaders/SSAOBlur-baseline.frag"},
    {"current", "shaders/SSAO.frag", "shaders/SSAOBlur.frag"},
};
constexpr int kVariantCount = sizeof(kVariants) / sizeof(kVariants[0]);

void SwapProgram(Shader& a, Shader& b)
{
    std::swap(a.mProgram, b.mProgram);
    std::swap(a.mUniforms, b.mUniforms);
}

// The renderer with the reads this program needs and a way to run another pair of programs in its passes.
class ReferenceRenderer : public Ombrelux
{
public:
    using Ombrelux::Ombrelux;

    // Puts the pair in place of the renderer's own occlusion and blur programs (a second call puts them back),
    // with the current kernel, radius and sampler units.
    void SwapPrograms(Shader& occlusion, Shader& blur)
    {
        SwapProgram(mSsaoShader, occlusion);
        SwapProgram(mBlurShader, blur);
        SetSamplerUnits();
        UploadKernel();
    }

    std::vector<glm::vec3> Positions() const { return Read<glm::vec3>(mGPosition, GL_RGB); }
    std::vector<glm::vec3> Normals() const { return Read<glm::vec3>(mGNormal, GL_RGB); }
    std::vector<float> Raw() const { return Read<float>(mSsaoTexture, GL_RED); }
    std::vector<float> Blurred() const { return Read<float>(mBlurTexture, GL_RED); }

private:
    // A float texture of the renderer's size; Texel holds the format's channels.
    template <typename Texel>
    static std::vector<Texel> Read(GLuint texture, GLenum format)
    {
        std::vector<Texel> texels(static_cast<size_t>(kWidth) * kHeight);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, format, GL_FLOAT, texels.data());
        return texels;
    }
};

// Every mesh of the tree as world-space triangles, placed as the geometry pass places them.
void CollectTriangles(const SceneGraphNode& node, std::vector<glm::vec3>* triangles)
{
    if (node.mMesh != nullptr && node.mMesh->mPositions != nullptr)
    {
        const Mesh& mesh = *node.mMesh;
        const glm::mat4 model = node.mWorld * glm::scale(glm::mat4(1.0f), node.mScale);
        auto vertex = [&](uint32_t i) {
            const float* p = mesh.mPositions + 3 * static_cast<size_t>(i);
            return glm::vec3(model * glm::vec4(p[0], p[1], p[2], 1.0f));
        };
        if (mesh.mIndices != nullptr)
            for (uint32_t i = 0; i + 2 < mesh.mIndexCount; i += 3)
                for (int k = 0; k < 3; ++k)
                    triangles->push_back(vertex(mesh.mIndices[i + k]));
    }
    for (const SceneGraphNode& child : node.mChildren)
        CollectTriangles(child, triangles);
}

// What the reference knows of one view: per pixel its openness for each radius (-1 where the ray-traced surface
// is not the rasterised one, as at a silhouette's edge pixels), and the view depth (0 where nothing was drawn).
struct ViewReference
{
    std::vector<std::vector<float>> open; // [radius][pixel]
    std::vector<float> depth;
};

ViewReference TraceView(const RayReference& rays, const glm::mat4& view, const glm::mat4& projection,
                        const std::vector<glm::vec3>& positions, const std::vector<glm::vec3>& normals)
{
    const size_t pixels = positions.size();
    ViewReference result{std::vector<std::vector<float>>(kRadii.size(), std::vector<float>(pixels, -1.0f)),
                         std::vector<float>(pixels, 0.0f)};
    const glm::mat4 toWorld = glm::inverse(view);
    const glm::mat4 unproject = glm::inverse(projection * view);
    const glm::vec3 eye(toWorld[3]);
    ParallelRows(kHeight, [&](int y) {
        std::vector<float> open(kRadii.size());
        for (int x = 0; x < kWidth; ++x)
        {
            const size_t i = static_cast<size_t>(y) * kWidth + x;
            const glm::vec3& n = normals[i];
            if (glm::dot(n, n) < 0.25f) // the occlusion pass's own test for "nothing drawn here"
                continue;
            result.depth[i] = -positions[i].z;
            const glm::vec2 ndc((x + 0.5f) / kWidth * 2.0f - 1.0f, (y + 0.5f) / kHeight * 2.0f - 1.0f);
            const glm::vec4 far = unproject * glm::vec4(ndc, 1.0f, 1.0f);
            const glm::vec3 direction = glm::normalize(glm::vec3(far) / far.w - eye);
            float distance = 0.0f;
            glm::vec3 geometric;
            if (!rays.FirstHit(eye, direction, &distance, &geometric))
                continue;
            const glm::vec3 hit = eye + distance * direction;
            const glm::vec3 stored(toWorld * glm::vec4(positions[i], 1.0f));
            // The 16-bit position rounds by about 1/1000 of its distance; more than that is another surface.
            if (glm::length(hit - stored) > 0.004f * distance + 0.01f)
                continue;
            const glm::vec3 origin = hit + geometric * (0.002f + 0.0002f * distance);
            rays.Openness(origin, geometric, static_cast<uint32_t>(i), kRadii, open.data());
            for (size_t r = 0; r < kRadii.size(); ++r)
                result.open[r][i] = open[r];
        }
    });
    return result;
}

// Black through red and yellow to white as the error grows to 0.5.
void Heat(float error, png_byte* rgb)
{
    const float t = std::min(1.0f, error / 0.5f) * 3.0f;
    rgb[0] = static_cast<png_byte>(255.0f * std::clamp(t, 0.0f, 1.0f));
    rgb[1] = static_cast<png_byte>(255.0f * std::clamp(t - 1.0f, 0.0f, 1.0f));
    rgb[2] = static_cast<png_byte>(255.0f * std::clamp(t - 2.0f, 0.0f, 1.0f));
}

// One row of three panels per variant: reference, the blurred occlusion, the absolute error. Unmeasured pixels
// show blue in the first and last panels.
bool WritePicture(const std::string& path, const std::vector<float>& reference,
                  const std::vector<std::vector<float>>& ours)
{
    const int width = 3 * kWidth;
    const int height = kHeight * static_cast<int>(ours.size());
    std::vector<png_byte> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t v = 0; v < ours.size(); ++v)
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const size_t i = static_cast<size_t>(y) * kWidth + x;
                // GL rows run bottom-up; the picture's top-down.
                const size_t row = v * kHeight + (kHeight - 1 - y);
                png_byte* panels[3];
                for (int p = 0; p < 3; ++p)
                    panels[p] = &rgb[(row * width + static_cast<size_t>(p) * kWidth + x) * 3];
                const float ref = reference[i];
                const float mine = ours[v][i];
                const png_byte grey = static_cast<png_byte>(std::lround(255.0f * std::clamp(mine, 0.0f, 1.0f)));
                panels[1][0] = panels[1][1] = panels[1][2] = grey;
                if (ref < 0.0f)
                {
                    for (int p : {0, 2})
                    {
                        panels[p][0] = panels[p][1] = 0;
                        panels[p][2] = 96;
                    }
                    continue;
                }
                panels[0][0] = panels[0][1] = panels[0][2] = static_cast<png_byte>(std::lround(255.0f * ref));
                Heat(std::abs(mine - ref), panels[2]);
            }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), width * 3, nullptr) != 0;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Programs
{
    Shader occlusion;
    Shader blur;
};

// Milliseconds of one pass by a GL timer query, after everything before it has finished.
template <typename Pass>
double TimePass(GLuint query, Pass pass)
{
    glFinish();
    glBeginQuery(GL_TIME_ELAPSED, query);
    pass();
    glEndQuery(GL_TIME_ELAPSED);
    GLuint64 ns = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &ns);
    return static_cast<double>(ns) / 1e6;
}

constexpr int kSettingCount = 2 * 2; // sample counts x radii
constexpr int kStages = 2;           // raw, blurred

struct Figures
{
    // [variant][setting][stage][view]
    OcclusionStats stats[kVariantCount][kSettingCount][kStages][kViewCount];
    // Summed median milliseconds over the views: [variant][0 occlusion 16, 1 occlusion 64, 2 blur]
    double cost[kVariantCount][3] = {};
    // Largest difference of each variant's blur from the first variant's, on the same occlusion input.
    double blurDifference[kVariantCount] = {};
};

void PrintRow(const char* view, const char* variant, const OcclusionStats& s)
{
    printf("  %-14s %-9s %8.4f %7.3f %8.2f%% %8.3f (%5.1f%%) %9.4f\n", view, variant, s.MeanAbsError(), s.Correlation(),
           100.0 * s.OpenDarkenedShare(), s.CreaseMiss(), 100.0 * s.CreaseOffShare(), s.SilhouetteDarkening());
}

void PrintFigures(const Figures& f)
{
    const char* const stages[kStages] = {"raw", "blurred"};
    for (int stage = kStages - 1; stage >= 0; --stage)
        for (int setting = 0; setting < kSettingCount; ++setting)
        {
            printf("\n%u samples, radius %.1f, %s occlusion\n", kSampleCounts[setting / 2], kRadii[1 - setting % 2],
                   stages[stage]);
            printf("  %-14s %-9s %8s %7s %9s %17s %9s\n", "view", "variant", "mean-abs", "corr", "open>0.1",
                   "crease miss (off)", "silhouet");
            for (int v = 0; v < kVariantCount; ++v)
            {
                OcclusionStats pooled;
                for (int view = 0; view < kViewCount; ++view)
                {
                    const OcclusionStats& s = f.stats[v][setting][stage][view];
                    if (stage == 1)
                        PrintRow(kViews[view].name, kVariants[v].name, s);
                    pooled.Add(s);
                }
                PrintRow("pooled", kVariants[v].name, pooled);
            }
        }
    printf("\nGPU time, ms (median of %d runs per view, summed over the views)\n", kTimingRuns);
    printf("  %-9s %14s %14s %8s\n", "variant", "occlusion 16", "occlusion 64", "blur");
    for (int v = 0; v < kVariantCount; ++v)
        printf("  %-9s %14.2f %14.2f %8.2f   (x %.3f, x %.3f, x %.3f of %s)\n", kVariants[v].name, f.cost[v][0],
               f.cost[v][1], f.cost[v][2], f.cost[v][0] / f.cost[0][0], f.cost[v][1] / f.cost[0][1],
               f.cost[v][2] / f.cost[0][2], kVariants[0].name);
    for (int v = 1; v < kVariantCount; ++v)
        printf("  %s blur differs from %s's on the same input by %.0f/255 at most\n", kVariants[v].name,
               kVariants[0].name, 255.0 * f.blurDifference[v]);
}

class Bench
{
public:
    Bench() : mZone(kHeapSize), mWindow("Ombrelux occlusion reference", kWidth, kHeight, WindowMode::Windowed) {}

    ~Bench()
    {
        glDeleteQueries(1, &mQuery);
        DestroyZoneArray(&mZone, mMeshes);
        DestroyZoneArray(&mZone, mTextures);
        for (Programs& programs : mPrograms)
        {
            programs.occlusion.Release();
            programs.blur.Release();
        }
        mSceneShader.Release();
        mRenderer.reset();
    }

    int Start()
    {
        if (mZone.Init() != 0 || mWindow.Init() != 0)
            return -1;
        mRenderer = std::make_unique<ReferenceRenderer>(&mWindow);
        if (mRenderer->Init() != 0 || mSceneShader.Load("shaders/Scene.vert", "shaders/Scene.frag") != 0)
            return -1;
        for (int v = 0; v < kVariantCount; ++v)
            if (mPrograms[v].occlusion.Load("shaders/SSAO.vert", kVariants[v].occlusion) != 0 ||
                mPrograms[v].blur.Load("shaders/SSAO.vert", kVariants[v].blur) != 0)
                return -1;
        if (LoadModel(&mZone, &mRoot, &mMeshes, &mTextures) != 0)
            return -1;
        mRoot.SetScale(glm::vec3(Vesperine::kSceneScale));
        mRoot.Update();
        mProjection = Vesperine::Projection(static_cast<float>(kWidth) / kHeight);
        // The scene program takes the projection when it is current.
        mRenderer->UseShader(&mSceneShader);
        mRenderer->SetProjection(mProjection);
        glGenQueries(1, &mQuery);

        std::vector<glm::vec3> triangles;
        CollectTriangles(mRoot, &triangles);
        glm::vec3 low(1e30f);
        glm::vec3 high(-1e30f);
        for (const glm::vec3& p : triangles)
        {
            low = glm::min(low, p);
            high = glm::max(high, p);
        }
        printf("%zu triangles within (%.0f %.0f %.0f) - (%.0f %.0f %.0f); %d x %d pixels, %d rays each\n",
               triangles.size() / 3, low.x, low.y, low.z, high.x, high.y, high.z, kWidth, kHeight,
               RayReference::kRays);
        return mRays.Build(triangles);
    }

    void Measure(int view, const std::string& outDir, Figures* figures)
    {
        const glm::mat4 viewMatrix = glm::lookAt(kViews[view].eye, kViews[view].target, glm::vec3(0.0f, 1.0f, 0.0f));
        DrawGeometry(viewMatrix);
        const std::vector<glm::vec3> positions = mRenderer->Positions();
        const ViewReference reference = TraceView(mRays, viewMatrix, mProjection, positions, mRenderer->Normals());
        // Pixels per unit of height at unit depth: the projection's y scale is 1 / tan(half the field of view).
        const float focal = 0.5f * kHeight * mProjection[1][1];
        std::vector<std::vector<Region>> regions;
        for (size_t r = 0; r < kRadii.size(); ++r)
            regions.push_back(ClassifyRegions(reference.open[r], reference.depth, kWidth, kHeight, kRadii[r], focal));

        std::vector<std::vector<float>> shown(kVariantCount);
        for (int setting = 0; setting < kSettingCount; ++setting)
        {
            const uint32_t samples = kSampleCounts[setting / 2];
            const size_t radius = 1 - setting % 2;
            mRenderer->SetRadius(kRadii[radius]);
            for (int draw = 0; draw < kKernelDraws; ++draw)
            {
                mRenderer->SetKernelSize(samples);
                for (int v = 0; v < kVariantCount; ++v)
                {
                    RunPasses(v);
                    const std::vector<float> raw = mRenderer->Raw();
                    const std::vector<float> blurred = mRenderer->Blurred();
                    figures->stats[v][setting][0][view].Accumulate(reference.open[radius], raw, regions[radius]);
                    figures->stats[v][setting][1][view].Accumulate(reference.open[radius], blurred, regions[radius]);
                    if (samples == kShownSamples && radius == kShownRadius && draw == 0)
                        shown[v] = blurred;
                }
            }
        }
        const std::string path = outDir + "/" + kViews[view].name + ".png";
        if (!WritePicture(path, reference.open[kShownRadius], shown))
            fprintf(stderr, "could not write %s\n", path.c_str());
        CompareBlurs(figures);
        TimeVariants(figures);
    }

private:
    void DrawGeometry(const glm::mat4& view)
    {
        mRenderer->SetView(view);
        mRenderer->UseShader(&mSceneShader);
        mRenderer->Clear();
        mRenderer->DrawScene(mRoot);
    }

    // The variant's occlusion and blur through the renderer's own passes.
    void RunPasses(int variant)
    {
        Programs& programs = mPrograms[variant];
        mRenderer->SwapPrograms(programs.occlusion, programs.blur);
        mRenderer->SSAOPass();
        mRenderer->BlurPass();
        mRenderer->SwapPrograms(programs.occlusion, programs.blur);
    }

    void CompareBlurs(Figures* figures)
    {
        mRenderer->SSAOPass();
        std::vector<float> first;
        for (int v = 0; v < kVariantCount; ++v)
        {
            Programs& programs = mPrograms[v];
            mRenderer->SwapPrograms(programs.occlusion, programs.blur);
            mRenderer->BlurPass();
            mRenderer->SwapPrograms(programs.occlusion, programs.blur);
            const std::vector<float> blurred = mRenderer->Blurred();
            if (v == 0)
                first = blurred;
            for (size_t i = 0; i < blurred.size(); ++i)
                figures->blurDifference[v] = std::max(figures->blurDifference[v],
                                                      static_cast<double>(std::abs(blurred[i] - first[i])));
        }
    }

    // The variants take turns, so that a change of the machine's load touches them alike.
    void TimeVariants(Figures* figures)
    {
        mRenderer->SetRadius(kRadii[kShownRadius]);
        for (int count = 0; count < 2; ++count)
        {
            mRenderer->SetKernelSize(kSampleCounts[count]);
            std::vector<double> occlusion[kVariantCount];
            std::vector<double> blur[kVariantCount];
            for (int run = 0; run < kTimingRuns; ++run)
                for (int v = 0; v < kVariantCount; ++v)
                {
                    Programs& programs = mPrograms[v];
                    mRenderer->SwapPrograms(programs.occlusion, programs.blur);
                    occlusion[v].push_back(TimePass(mQuery, [this] { mRenderer->SSAOPass(); }));
                    blur[v].push_back(TimePass(mQuery, [this] { mRenderer->BlurPass(); }));
                    mRenderer->SwapPrograms(programs.occlusion, programs.blur);
                }
            for (int v = 0; v < kVariantCount; ++v)
            {
                figures->cost[v][count] += Median(occlusion[v]);
                figures->cost[v][2] += Median(blur[v]) / 2.0; // timed once per sample count
            }
        }
    }

    ZoneAllocator mZone;
    Window mWindow;
    std::unique_ptr<ReferenceRenderer> mRenderer;
    Shader mSceneShader;
    Programs mPrograms[kVariantCount];
    SceneGraphNode mRoot;
    Mesh* mMeshes = nullptr;
    Texture* mTextures = nullptr;
    glm::mat4 mProjection{1.0f};
    RayReference mRays;
    GLuint mQuery = 0;
};
}

int main(int argc, char** argv)
{
    const std::string outDir = argc > 1 ? argv[1] : "build/occlusion-reference";
    mkdir(outDir.c_str(), 0755);
    auto bench = std::make_unique<Bench>();
    if (bench->Start() != 0)
    {
        fprintf(stderr, "the reference did not start; run from the project root after the set-up\n");
        return 1;
    }
    auto figures = std::make_unique<Figures>();
    for (int view = 0; view < kViewCount; ++view)
    {
        Uint64 start = SDL_GetPerformanceCounter();
        bench->Measure(view, outDir, figures.get());
        printf("%s measured in %.1f s\n", kViews[view].name,
               static_cast<double>(SDL_GetPerformanceCounter() - start) / SDL_GetPerformanceFrequency());
        fflush(stdout);
    }
    bench.reset();
    PrintFigures(*figures);
    printf("\nPictures (reference | blurred occlusion | error; one row per variant, 64 samples, radius 0.9) in %s\n",
           outDir.c_str());
    return 0;
}
