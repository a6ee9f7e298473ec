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

// A wall at depth z over [x0, x1] x [y0, y1], facing +z.
SceneQuad Wall(float z, float x0, float x1, float y0, float y1)
{
    return {{x0, y0, z}, {x1 - x0, 0.0f, 0.0f}, {0.0f, y1 - y0, 0.0f}};
}

int Byte(float value)
{
    return static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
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

    // A grey floor and back wall meeting in a crease along x at z = -6. Grey keeps the lit colour below white.
    void BuildCorner()
    {
        AddQuads({Floor(-8.0f, 8.0f, -6.0f, 2.0f), Wall(-6.0f, -8.0f, 8.0f, 0.0f, 8.0f)}, glm::vec3(0.6f));
        LookAt({0.0f, 2.0f, 0.0f}, {0.0f, 1.0f, -6.0f});
    }

    // The camera zoom times farther from the target with a zoom times narrower view: the picture keeps its
    // size on the screen while the depths grow, and with them the rounding of the 16-bit positions.
    void ViewFrom(const glm::vec3& eye, const glm::vec3& target, float zoom)
    {
        LookAt(target + zoom * (eye - target), target);
        SetFieldOfView(2.0f * std::atan(std::tan(glm::radians(30.0f)) / zoom));
    }

    // The raw occlusion averaged over frames with a few new kernels: one kernel of 64 random directions moves a
    // band's mean by a few hundredths from run to run, which would blur the bands' order.
    std::vector<float> MeanOcclusionOverKernels()
    {
        constexpr int kKernels = 4;
        std::vector<float> sum(static_cast<size_t>(kViewWidth) * kViewHeight, 0.0f);
        for (int k = 0; k < kKernels; ++k)
        {
            mRenderer->SetKernelSize(64);
            RenderFrame();
            const std::vector<float> raw = ReadOcclusion();
            for (size_t i = 0; i < sum.size(); ++i)
                sum[i] += raw[i] / kKernels;
        }
        return sum;
    }

    // Mean of a texture over the screen rows between two points, over the middle half of the width.
    float BandMean(const std::vector<float>& values, const glm::vec3& from, const glm::vec3& to) const
    {
        const int row0 = PixelOf(from).y;
        const int row1 = PixelOf(to).y;
        return MeanOver(values, kViewWidth / 4, std::min(row0, row1), 3 * kViewWidth / 4, std::max(row0, row1));
    }

    // The occlusion view shows the texture's values as grey, pixel for pixel.
    static void ExpectOcclusionView(const std::vector<float>& occlusion)
    {
        const std::vector<Rgba> view = ReadPixels(0, 0, kViewWidth, kViewHeight);
        for (size_t i = 0; i < view.size(); ++i)
        {
            ASSERT_EQ(view[i].r, Byte(occlusion[i])) << "pixel " << i;
            ASSERT_TRUE(view[i].g == view[i].r && view[i].b == view[i].r) << "pixel " << i;
        }
    }

    Rgba ScreenAt(const glm::vec3& world) const
    {
        const glm::ivec2 pixel = PixelOf(world);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return ReadPixel(pixel.x, pixel.y);
    }

    // What a 4 x 4 pattern leaves over a block: each row's own mean is taken out (the occlusion changes with
    // the distance from the crease), then the residues are averaged per pixel phase (x mod 4, y mod 4); the
    // result is the spread of those sixteen means.
    static float PatternStrength(const std::vector<float>& values, int x0, int y0, int x1, int y1)
    {
        float sums[16] = {};
        int counts[16] = {};
        for (int y = y0; y < y1; ++y)
        {
            const float rowMean = MeanOver(values, x0, y, x1, y + 1);
            for (int x = x0; x < x1; ++x)
            {
                const int phase = (y % 4) * 4 + x % 4;
                sums[phase] += values[static_cast<size_t>(y) * kViewWidth + x] - rowMean;
                ++counts[phase];
            }
        }
        float low = 1.0f;
        float high = -1.0f;
        for (int phase = 0; phase < 16; ++phase)
        {
            low = std::min(low, sums[phase] / static_cast<float>(counts[phase]));
            high = std::max(high, sums[phase] / static_cast<float>(counts[phase]));
        }
        return high - low;
    }

    // Reads a three-channel float texture of the renderer's size.
    static std::vector<glm::vec3> ReadTextureRgb(GLuint texture)
    {
        std::vector<glm::vec3> texels(static_cast<size_t>(kViewWidth) * kViewHeight);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_FLOAT, texels.data());
        return texels;
    }
};

// How far the camera stands back, with the view narrowed to match: the same picture at 6 and at 60 units.
struct Distance
{
    const char* name;
    float zoom;
};
const Distance kDistances[] = {{"near", 1.0f}, {"far", 10.0f}};

TEST_F(SSAOPassTest, FlatFloorSeenAtASlantIsNotOccluded)
{
    AddQuads({Floor(-400.0f, 400.0f, -400.0f, 80.0f)});
    for (const Distance& distance : kDistances)
    {
        SCOPED_TRACE(distance.name);
        ViewFrom({0.0f, 1.5f, 0.0f}, {0.0f, 0.0f, -6.0f}, distance.zoom);
        RenderFrame();
        const std::vector<float> raw = ReadOcclusion();
        const std::vector<float> blurred = ReadBlurred();
        const int horizon = std::min(PixelOf({0.0f, 0.0f, -400.0f}).y, kViewHeight);
        ASSERT_GT(horizon, kViewHeight / 2);
        // Open floor reads exactly 1 near and far. A depth margin that ignores the slant leaves single far
        // pixels at 0.95 in the blurred view, which shows as grain; 0.97 allows one stray sample of 64.
        EXPECT_GE(MeanOver(raw, 0, 0, kViewWidth, horizon), 0.995f);
        EXPECT_GE(*std::min_element(blurred.begin(), blurred.begin() + horizon * kViewWidth), 0.97f);
    }
}

TEST_F(SSAOPassTest, InsideCornerDarkensTowardsTheCrease)
{
    BuildCorner();
    for (const Distance& distance : kDistances)
    {
        SCOPED_TRACE(distance.name);
        ViewFrom({0.0f, 2.0f, 0.0f}, {0.0f, 1.0f, -6.0f}, distance.zoom);
        const std::vector<float> raw = MeanOcclusionOverKernels();
        const float nearWall = BandMean(raw, {0.0f, 0.0f, -6.0f}, {0.0f, 0.1f, -6.0f});
        const float midWall = BandMean(raw, {0.0f, 0.1f, -6.0f}, {0.0f, 0.3f, -6.0f});
        const float upperWall = BandMean(raw, {0.0f, 0.3f, -6.0f}, {0.0f, 0.6f, -6.0f});
        const float openWall = BandMean(raw, {0.0f, 0.6f, -6.0f}, {0.0f, 1.5f, -6.0f});
        const float nearFloor = BandMean(raw, {0.0f, 0.0f, -6.0f}, {0.0f, 0.0f, -5.7f});
        const float openFloor = BandMean(raw, {0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, -3.0f});
        // Ray-traced (cosine-weighted rays of length 0.9) the four wall bands read 0.54, 0.64, 0.80 and 0.98:
        // the lowest part of the open band still lies within the radius of the floor. Averaged over four kernels
        // the estimate reads 0.34 to 0.37, 0.45 to 0.48, 0.68 to 0.73 and 0.98 to 0.99 near; far, where the
        // rounding of the 16-bit positions takes the closest samples away, 0.61 to 0.68, 0.67 to 0.70, 0.80 to
        // 0.83 and 0.98 to 0.99. Along the floor 0.35 to 0.5 against 1.0. A contact shadow that fades with the
        // depth reads 0.8 at the far crease: a faint line, which the first check refuses.
        EXPECT_LT(nearWall, 0.72f);
        EXPECT_LT(nearWall, upperWall - 0.1f);
        EXPECT_LT(midWall, openWall - 0.1f);
        EXPECT_GE(openWall, 0.97f);
        EXPECT_LT(nearFloor, openFloor - 0.1f);
    }
}

TEST_F(SSAOPassTest, BoxFarInFrontOfAWallCastsNoHaloOnIt)
{
    // The box's front is 15 units before the wall, many times the radius of 0.9.
    AddQuads({Wall(-20.0f, -30.0f, 30.0f, -30.0f, 30.0f)});
    AddQuads(BoxQuads({0.0f, 0.0f, -5.0f}, glm::vec3(1.0f)));
    LookAt({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
    RenderFrame();
    const std::vector<float> raw = ReadOcclusion();
    const glm::ivec2 low = PixelOf({-1.0f, -1.0f, -4.0f});
    const glm::ivec2 high = PixelOf({1.0f, 1.0f, -4.0f});

    // Without the range check the wall just off the outline reads down to about 0.76; with it the wall stays
    // at 1. One wrongly counted sample of 64 costs 0.03 after the contrast, so 0.98 allows none.
    struct Strip
    {
        const char* side;
        int x0, y0, x1, y1;
    };
    const Strip strips[] = {
        {"left", low.x - 3, low.y, low.x - 1, high.y},
        {"right", high.x + 1, low.y, high.x + 3, high.y},
        {"below", low.x, low.y - 3, high.x, low.y - 1},
        {"above", low.x, high.y + 1, high.x, high.y + 3},
    };
    for (const Strip& strip : strips)
    {
        SCOPED_TRACE(strip.side);
        for (int y = strip.y0; y < strip.y1; ++y)
            for (int x = strip.x0; x < strip.x1; ++x)
                ASSERT_GE(At(raw, {x, y}), 0.98f) << "at " << x << ", " << y;
    }
}

TEST_F(SSAOPassTest, BackgroundIsOpenAndBlack)
{
    AddQuads({Floor(-40.0f, 40.0f, -40.0f, 5.0f)});
    LookAt({0.0f, 1.5f, 0.0f}, {0.0f, 0.0f, -6.0f});
    RenderFrame();
    const std::vector<float> raw = ReadOcclusion();
    const std::vector<float> blurred = ReadBlurred();
    // Above the horizon nothing was drawn; the blur's footprint reaches two rows down, so those are left out.
    const int firstSky = PixelOf({0.0f, 0.0f, -40.0f}).y + 3;
    ASSERT_LT(firstSky, kViewHeight - 8);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const std::vector<Rgba> screen = ReadPixels(0, firstSky, kViewWidth, kViewHeight - firstSky);
    for (int y = firstSky; y < kViewHeight; ++y)
        for (int x = 0; x < kViewWidth; ++x)
        {
            ASSERT_EQ(At(raw, {x, y}), 1.0f) << x << ", " << y;
            ASSERT_EQ(At(blurred, {x, y}), 1.0f) << x << ", " << y;
            const Rgba& pixel = screen[static_cast<size_t>(y - firstSky) * kViewWidth + x];
            ASSERT_EQ(pixel.r + pixel.g + pixel.b, 0) << x << ", " << y;
        }
}

TEST_F(SSAOPassTest, NoSamplesOrNoRadiusOccludeNothing)
{
    BuildCorner();
    struct Case
    {
        uint32_t samples;
        float radius;
    };
    for (const Case& c : {Case{0, 0.9f}, Case{64, 0.0f}, Case{64, -1.0f}})
    {
        SCOPED_TRACE(testing::Message() << c.samples << " samples, radius " << c.radius);
        mRenderer->SetKernelSize(c.samples);
        mRenderer->SetRadius(c.radius);
        RenderFrame();
        const std::vector<float> raw = ReadOcclusion();
        EXPECT_EQ(*std::min_element(raw.begin(), raw.end()), 1.0f);
    }
}

TEST_F(SSAOPassTest, ZeroNoiseVectorsStillGiveASoundEstimate)
{
    // A noise vector of length 0 (the generator allows it) gives the kernel no turn; the estimate must not
    // break down into black or undefined texels.
    const std::vector<glm::vec3> zeros(16, glm::vec3(0.0f));
    glBindTexture(GL_TEXTURE_2D, mRenderer->mNoiseTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGB, GL_FLOAT, zeros.data());
    BuildCorner();
    const std::vector<float> raw = MeanOcclusionOverKernels();
    // One kernel orientation for every pixel spreads the crease's reading more (0.35 to 0.6) than the turned
    // kernels do; a broken basis reads 1 or 0 everywhere. The open band reads 0.98 ray-traced, as in the corner
    // test: its lowest part lies within the radius of the floor.
    EXPECT_LT(BandMean(raw, {0.0f, 0.0f, -6.0f}, {0.0f, 0.1f, -6.0f}), 0.88f);
    EXPECT_GE(BandMean(raw, {0.0f, 0.6f, -6.0f}, {0.0f, 1.5f, -6.0f}), 0.97f);
}

TEST_F(SSAOPassTest, BlurRemovesTheFourPixelPattern)
{
    // The start size of 4 samples shows the noise tile most plainly.
    mRenderer->SetKernelSize(4);
    BuildCorner();
    RenderFrame();
    // The band of wall just above the crease, where the occlusion is partial.
    const int crease = PixelOf({0.0f, 0.0f, -6.0f}).y;
    const int x0 = 16;
    const int x1 = kViewWidth - 16;
    const float before = PatternStrength(ReadOcclusion(), x0, crease + 1, x1, crease + 9);
    const float after = PatternStrength(ReadBlurred(), x0, crease + 1, x1, crease + 9);
    // Over many runs the raw estimate's pattern spreads 0.28 to 0.65 (so this test can see it); after the blur
    // what is left stays below 0.001, under one step of the 8-bit target, far below what an eye picks out.
    EXPECT_GT(before, 0.06f);
    EXPECT_LT(after, 0.008f);
}

TEST_F(SSAOPassTest, BlurIsTheMeanOfTheFourByFourTexelsAroundEachPixel)
{
    // Random bytes in the occlusion target, so that every texel of a footprint weighs in, up to the borders.
    std::vector<uint8_t> input(static_cast<size_t>(kViewWidth) * kViewHeight);
    uint32_t state = 12345;
    for (uint8_t& value : input)
    {
        state = state * 1664525U + 1013904223U;
        value = static_cast<uint8_t>(state >> 24);
    }
    glBindTexture(GL_TEXTURE_2D, mRenderer->mSsaoTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kViewWidth, kViewHeight, GL_RED, GL_UNSIGNED_BYTE, input.data());
    mRenderer->BlurPass();
    const std::vector<float> blurred = ReadBlurred();

    for (int y = 0; y < kViewHeight; ++y)
        for (int x = 0; x < kViewWidth; ++x)
        {
            // Texels x - 2 to x + 1 and y - 2 to y + 1, each clamped to the image.
            float sum = 0.0f;
            for (int dy = -2; dy < 2; ++dy)
                for (int dx = -2; dx < 2; ++dx)
                {
                    const int tx = std::clamp(x + dx, 0, kViewWidth - 1);
                    const int ty = std::clamp(y + dy, 0, kViewHeight - 1);
                    sum += input[static_cast<size_t>(ty) * kViewWidth + tx] / 255.0f;
                }
            // The 8-bit target rounds the mean to the nearest step: half a step, one at most.
            ASSERT_NEAR(At(blurred, {x, y}), sum / 16.0f, 1.0f / 255.0f) << "at " << x << ", " << y;
        }
}

TEST_F(SSAOPassTest, OcclusionDimsOnlyTheAmbientLight)
{
    BuildCorner();
    const glm::vec3 crease(0.0f, 0.1f, -6.0f);
    const glm::vec3 open(0.0f, 1.5f, -6.0f);
    RenderFrame();
    // 0.6 grey at full ambient: the crease must be visibly darker than the open wall (more than 10 levels).
    EXPECT_LT(ScreenAt(crease).r + 10, ScreenAt(open).r);

    // Without ambient light the occlusion has nothing to dim: both points show the same Lambert term.
    mRenderer->SetAmbientFactor(0.0f);
    RenderFrame();
    EXPECT_NEAR(ScreenAt(crease).r, ScreenAt(open).r, 1);
    const int lambertOnly = ScreenAt(open).r;

    // The open wall's ambient part is factor x albedo: 0.5 x 0.6 x 255 = 76.5 levels more than Lambert alone.
    mRenderer->SetAmbientFactor(0.5f);
    RenderFrame();
    EXPECT_NEAR(ScreenAt(open).r - lambertOnly, 76.5, 1.5);
    EXPECT_EQ(ScreenAt(open).a, 255);
}

TEST_F(SSAOPassTest, SsaoOffIgnoresTheStaleOcclusionItStillBinds)
{
    BuildCorner();
    RenderFrame();
    const std::vector<float> stale = ReadOcclusion();

    // The camera moves while the occlusion pass is off: its texture keeps the old frame's estimate.
    mRenderer->mSsaoEnabled = false;
    mRenderer->mBlurEnabled = false;
    LookAt({0.5f, 2.5f, 0.5f}, {0.0f, 1.0f, -6.0f});
    RenderFrame();
    EXPECT_EQ(ReadOcclusion(), stale);
    GLint unit3 = 0;
    glActiveTexture(GL_TEXTURE3);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit3);
    EXPECT_EQ(static_cast<GLuint>(unit3), mRenderer->mSsaoTexture);
    GLint uploaded = -1;
    glGetUniformiv(mRenderer->mLightingShader.mProgram,
                   mRenderer->mLightingShader.mUniforms[ShaderUniform::SsaoEnabled], &uploaded);
    EXPECT_EQ(uploaded, 0);
    // Same wall, same light: without occlusion the crease is as bright as the open wall.
    EXPECT_NEAR(ScreenAt({0.0f, 0.1f, -6.0f}).r, ScreenAt({0.0f, 1.5f, -6.0f}).r, 1);

    // The occlusion view shows that same stale estimate.
    mRenderer->DebugViewPass(true);
    ExpectOcclusionView(stale);
}

TEST_F(SSAOPassTest, BlurSwitchChoosesTheTextureOfLightingAndViews)
{
    BuildCorner();
    for (bool blur : {true, false})
    {
        SCOPED_TRACE(blur ? "blur on" : "blur off");
        mRenderer->mBlurEnabled = blur;
        RenderFrame();
        const GLuint expected = blur ? mRenderer->mBlurTexture : mRenderer->mSsaoTexture;
        GLint unit3 = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit3); // the lighting pass leaves unit 3 active
        EXPECT_EQ(static_cast<GLuint>(unit3), expected);

        const std::vector<float> occlusion = ReadTextureRed(expected, kViewWidth, kViewHeight);
        mRenderer->DebugViewPass(true);
        ExpectOcclusionView(occlusion);
    }
}

TEST_F(SSAOPassTest, QuadrantViewPlacesEachBufferInItsQuarter)
{
    BuildCorner();
    AddQuads(BoxQuads({0.5f, 0.5f, -4.5f}, glm::vec3(0.5f)), {0.8f, 0.5f, 0.3f});
    RenderFrame();
    const std::vector<glm::vec3> position = ReadTextureRgb(mRenderer->mGPosition);
    const std::vector<glm::vec3> normal = ReadTextureRgb(mRenderer->mGNormal);
    const std::vector<glm::vec3> albedo = ReadTextureRgb(mRenderer->mGAlbedo);
    // Grey: the one channel in all three.
    std::vector<glm::vec3> occlusion;
    for (float value : ReadBlurred())
        occlusion.emplace_back(value);
    mRenderer->DebugViewPass(false);
    const std::vector<Rgba> view = ReadPixels(0, 0, kViewWidth, kViewHeight);

    struct Quarter
    {
        const char* buffer;
        int x0, y0; // bottom-left pixel on the screen
        const std::vector<glm::vec3>* texels;
    };
    const int halfWidth = kViewWidth / 2;
    const int halfHeight = kViewHeight / 2;
    const Quarter quarters[] = {{"position", 0, halfHeight, &position},
                                {"normal", halfWidth, halfHeight, &normal},
                                {"albedo", 0, 0, &albedo},
                                {"occlusion", halfWidth, 0, &occlusion}};
    for (const Quarter& quarter : quarters)
    {
        SCOPED_TRACE(quarter.buffer);
        for (int y = 0; y < halfHeight; ++y)
            for (int x = 0; x < halfWidth; ++x)
            {
                const Rgba& pixel = view[static_cast<size_t>(quarter.y0 + y) * kViewWidth + quarter.x0 + x];
                // Each screen pixel sits on the edge between two texels of the half-size view; either may
                // show, and two levels cover the 8-bit rounding of the clamped value.
                bool matched = false;
                for (int tx : {2 * x, 2 * x + 1})
                    for (int ty : {2 * y, 2 * y + 1})
                    {
                        const glm::vec3& t = (*quarter.texels)[static_cast<size_t>(ty) * kViewWidth + tx];
                        matched = matched || (std::abs(pixel.r - Byte(t.r)) <= 2 &&
                                              std::abs(pixel.g - Byte(t.g)) <= 2 && std::abs(pixel.b - Byte(t.b)) <= 2);
                    }
                ASSERT_TRUE(matched) << "at " << x << ", " << y << ": " << int(pixel.r) << " " << int(pixel.g)
                                     << " " << int(pixel.b);
            }
    }
}
}
