// The occlusion, blur and lighting passes judged by their pictures: small scenes drawn through the real passes.
#include <algorithm>
#include <cmath>

#include "OmbreluxRig.h"

namespace
{
// The floor y = 0 over [x0, x1] x [z0, z1], facing up.
SceneQuad Floor(float x0, float x1, float z0, float z1)
{
    return {{x0, 0.0f, z1}, {x1 - x0, 0.0f, 0.0f}, {0.0f, 0.0f, z0 - z1}};
}

// A wall at depth z over [x0, x1] x [0, height], facing +z.
SceneQuad Wall(float z, float x0, float x1, float height)
{
    return {{x0, 0.0f, z}, {x1 - x0, 0.0f, 0.0f}, {0.0f, height, 0.0f}};
}

// Spread of the means of the four column phases x mod 4 over a block: what a 4-pixel pattern along x leaves.
float PhaseSpread(const std::vector<float>& values, int x0, int y0, int x1, int y1, int width)
{
    float sums[4] = {};
    int counts[4] = {};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            sums[x % 4] += values[static_cast<size_t>(y) * width + x];
            ++counts[x % 4];
        }
    float low = 1.0f;
    float high = 0.0f;
    for (int phase = 0; phase < 4; ++phase)
    {
        const float mean = sums[phase] / static_cast<float>(counts[phase]);
        low = std::min(low, mean);
        high = std::max(high, mean);
    }
    return high - low;
}

class SSAOPassTest : public OmbreluxTest
{
protected:
    void SetUp() override
    {
        OmbreluxTest::SetUp();
        // Many samples make each pixel's estimate steady enough to compare regions.
        mRenderer->SetKernelSize(64);
    }

    // Floor and a back wall meeting in a crease along x at z = -6.
    void BuildCorner()
    {
        AddQuads({Floor(-8.0f, 8.0f, -6.0f, 2.0f), Wall(-6.0f, -8.0f, 8.0f, 8.0f)});
        LookAt({0.0f, 2.0f, 0.0f}, {0.0f, 1.0f, -6.0f});
    }
};

void DumpPgm(const char* path, const std::vector<float>& v, int w, int h)
{
    FILE* f = fopen(path, "wb");
    fprintf(f, "P5 %d %d 255\n", w, h);
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x)
            fputc(static_cast<int>(v[y * w + x] * 255.0f + 0.5f), f);
    fclose(f);
}
void DumpPpm(const char* path, int w, int h)
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    std::vector<Rgba> px = GLTest::ReadPixels(0, 0, w, h);
    FILE* f = fopen(path, "wb");
    fprintf(f, "P6 %d %d 255\n", w, h);
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x)
        {
            fputc(px[y * w + x].r, f); fputc(px[y * w + x].g, f); fputc(px[y * w + x].b, f);
        }
    fclose(f);
}
TEST_F(SSAOPassTest, DumpScene)
{
    AddQuads({Floor(-8.0f, 8.0f, -6.0f, 2.0f), Wall(-6.0f, -8.0f, 8.0f, 8.0f), {{-8.0f, 0.0f, 2.0f}, {0.0f, 0.0f, -8.0f}, {0.0f, 8.0f, 0.0f}}});
    AddQuads(BoxQuads({0.5f, 0.5f, -4.5f}, {0.5f, 0.5f, 0.5f}), {0.8f, 0.5f, 0.3f});
    AddQuads(BoxQuads({-1.5f, 1.0f, -3.0f}, {0.4f, 1.0f, 0.4f}), {0.3f, 0.6f, 0.9f});
    LookAt({1.5f, 2.0f, 0.5f}, {-1.0f, 0.5f, -5.0f});
    RenderFrame();
    DumpPpm("/tmp/f_final.ppm", kViewWidth, kViewHeight);
    DumpPgm("/tmp/f_raw.pgm", ReadOcclusion(), kViewWidth, kViewHeight);
    DumpPgm("/tmp/f_blur.pgm", ReadBlurred(), kViewWidth, kViewHeight);
    mRenderer->DebugViewPass(false);
    DumpPpm("/tmp/f_quad.ppm", kViewWidth, kViewHeight);
}

TEST_F(SSAOPassTest, DumpFloor)
{
    AddQuads({Floor(-60.0f, 60.0f, -90.0f, 5.0f)});
    LookAt({0.0f, 0.4f, 0.0f}, {0.0f, 0.0f, -6.0f});
    RenderFrame();
    std::vector<float> raw = ReadOcclusion();
    std::vector<float> blurred = ReadBlurred();
    float mn = 1, mnb = 1; int cnt = 0; double sum = 0;
    for (int i = 0; i < kViewWidth * kViewHeight; ++i) { mn = std::min(mn, raw[i]); mnb = std::min(mnb, blurred[i]); sum += raw[i]; cnt++; }
    printf("floor min raw %.3f min blur %.3f mean %.4f\n", mn, mnb, sum / cnt);
    for (int y = kViewHeight - 1; y >= 0; --y) { float m = 1; for (int x = 0; x < kViewWidth; ++x) m = std::min(m, raw[y*kViewWidth+x]); if (m < 0.99f) printf("row %d min %.3f\n", y, m); }
    DumpPgm("/tmp/f_floor.pgm", raw, kViewWidth, kViewHeight);
}

TEST_F(SSAOPassTest, DumpRange)
{
    AddQuads({{{-30.0f, -30.0f, -20.0f}, {60.0f, 0.0f, 0.0f}, {0.0f, 60.0f, 0.0f}}});
    AddQuads(BoxQuads({0.0f, 0.0f, -5.0f}, {1.0f, 1.0f, 1.0f}));
    LookAt({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
    RenderFrame();
    std::vector<float> raw = ReadOcclusion();
    DumpPgm("/tmp/f_range.pgm", raw, kViewWidth, kViewHeight);
    glm::ivec2 lo = PixelOf({-1.0f, -1.0f, -4.0f}), hi = PixelOf({1.0f, 1.0f, -4.0f});
    printf("box %d %d .. %d %d\n", lo.x, lo.y, hi.x, hi.y);
    for (int d = 1; d < 8; ++d) printf("d %d left %.3f right %.3f\n", d, MeanOver(raw, lo.x - d, lo.y, lo.x - d + 1, hi.y), MeanOver(raw, hi.x + d, lo.y, hi.x + d + 1, hi.y));
}

TEST_F(SSAOPassTest, DumpCorner)
{
    BuildCorner();
    RenderFrame();
    const std::vector<float> raw = ReadOcclusion();
    const std::vector<float> blurred = ReadBlurred();
    for (float h : {0.02f, 0.1f, 0.2f, 0.4f, 0.8f, 1.5f, 2.5f})
    {
        glm::ivec2 p = PixelOf({0.0f, h, -6.0f});
        printf("wall h %.2f px %d %d raw %.3f blur %.3f\n", h, p.x, p.y, At(raw, p), At(blurred, p));
    }
    for (float z : {-5.9f, -5.7f, -5.4f, -5.0f, -4.0f, -3.0f})
    {
        glm::ivec2 p = PixelOf({0.0f, 0.0f, z});
        printf("floor z %.2f px %d %d raw %.3f blur %.3f\n", z, p.x, p.y, At(raw, p), At(blurred, p));
    }
    for (int y = kViewHeight - 1; y >= 0; y -= 4)
    {
        for (int x = 0; x < kViewWidth; x += 4)
        {
            float v = blurred[y * kViewWidth + x];
            printf("%c", " .:-=+*#%@"[std::min(9, static_cast<int>((1.0f - v) * 20))]);
        }
        printf("\n");
    }
    printf("phase raw %.4f blur %.4f\n", PhaseSpread(raw, 40, 30, 120, 60, kViewWidth),
           PhaseSpread(blurred, 40, 30, 120, 60, kViewWidth));
}
}
