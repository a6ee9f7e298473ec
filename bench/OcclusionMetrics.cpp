#include "OcclusionMetrics.h"

#include <algorithm>
#include <cmath>

#include "Parallel.h"

namespace
{
constexpr float kOpen = 0.95f;
constexpr float kCrease = 0.7f;
constexpr float kMarked = 0.1f;

struct Pixel
{
    int x;
    int y;
    float depth;
};

// The near side of every depth step larger than the radius: what can hide the surface behind it from the samples.
std::vector<Pixel> DepthEdges(const std::vector<float>& depth, int width, int height, float radius)
{
    std::vector<Pixel> edges;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const float d = depth[static_cast<size_t>(y) * width + x];
            if (d <= 0.0f)
                continue;
            bool edge = false;
            const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : neighbours)
            {
                if (n[0] < 0 || n[1] < 0 || n[0] >= width || n[1] >= height)
                    continue;
                const float other = depth[static_cast<size_t>(n[1]) * width + n[0]];
                edge = edge || other > d + radius;
            }
            if (edge)
                edges.push_back({x, y, d});
        }
    return edges;
}
}

void OcclusionStats::Add(const OcclusionStats& o)
{
    pixels += o.pixels;
    absError += o.absError;
    sumReference += o.sumReference;
    sumOurs += o.sumOurs;
    sumReference2 += o.sumReference2;
    sumOurs2 += o.sumOurs2;
    sumProduct += o.sumProduct;
    open += o.open;
    openDarkened += o.openDarkened;
    crease += o.crease;
    creaseMissed += o.creaseMissed;
    creaseOff += o.creaseOff;
    silhouette += o.silhouette;
    silhouetteDarkening += o.silhouetteDarkening;
}

void OcclusionStats::Accumulate(const std::vector<float>& reference, const std::vector<float>& ours,
                                const std::vector<Region>& regions)
{
    for (size_t i = 0; i < regions.size(); ++i)
    {
        if (regions[i] == Region::None)
            continue;
        const double r = reference[i];
        const double o = ours[i];
        pixels += 1.0;
        absError += std::abs(o - r);
        sumReference += r;
        sumOurs += o;
        sumReference2 += r * r;
        sumOurs2 += o * o;
        sumProduct += r * o;
        switch (regions[i])
        {
        case Region::Open:
            open += 1.0;
            openDarkened += o < r - kMarked ? 1.0 : 0.0;
            break;
        case Region::Crease:
            crease += 1.0;
            creaseMissed += o - r;
            creaseOff += std::abs(o - r) > kMarked ? 1.0 : 0.0;
            break;
        case Region::Silhouette:
            silhouette += 1.0;
            silhouetteDarkening += std::max(0.0, r - o);
            break;
        default:
            break;
        }
    }
}

static double Ratio(double a, double b)
{
    return b > 0.0 ? a / b : 0.0;
}

double OcclusionStats::MeanAbsError() const
{
    return Ratio(absError, pixels);
}

double OcclusionStats::Correlation() const
{
    const double n = pixels;
    const double covariance = n * sumProduct - sumReference * sumOurs;
    const double spread = (n * sumReference2 - sumReference * sumReference) * (n * sumOurs2 - sumOurs * sumOurs);
    return spread > 0.0 ? covariance / std::sqrt(spread) : 0.0;
}

double OcclusionStats::OpenDarkenedShare() const
{
    return Ratio(openDarkened, open);
}

double OcclusionStats::CreaseMiss() const
{
    return Ratio(creaseMissed, crease);
}

double OcclusionStats::CreaseOffShare() const
{
    return Ratio(creaseOff, crease);
}

double OcclusionStats::SilhouetteDarkening() const
{
    return Ratio(silhouetteDarkening, silhouette);
}

std::vector<Region> ClassifyRegions(const std::vector<float>& reference, const std::vector<float>& depth, int width,
                                    int height, float radius, float focalPixels)
{
    const std::vector<Pixel> edges = DepthEdges(depth, width, height, radius);
    std::vector<uint8_t> zone(reference.size(), 0);
    // Each worker owns whole rows of the zone; an edge marks the farther pixels within the radius as seen from
    // them (R over their depth, never more than R over the edge's own depth).
    ParallelRows(height, [&](int y) {
        for (const Pixel& edge : edges)
        {
            const float reach = radius * focalPixels / edge.depth;
            const float dy = static_cast<float>(y - edge.y);
            if (std::abs(dy) > reach)
                continue;
            const float span = std::sqrt(reach * reach - dy * dy);
            const int x0 = std::max(0, static_cast<int>(std::floor(edge.x - span)));
            const int x1 = std::min(width - 1, static_cast<int>(std::ceil(edge.x + span)));
            for (int x = x0; x <= x1; ++x)
            {
                const size_t i = static_cast<size_t>(y) * width + x;
                const float d = depth[i];
                if (d <= edge.depth + radius)
                    continue;
                const float dx = static_cast<float>(x - edge.x);
                const float own = radius * focalPixels / d;
                if (dx * dx + dy * dy <= own * own)
                    zone[i] = 1;
            }
        }
    });

    std::vector<Region> regions(reference.size(), Region::None);
    for (size_t i = 0; i < regions.size(); ++i)
    {
        if (depth[i] <= 0.0f || reference[i] < 0.0f)
            continue;
        if (reference[i] > kOpen)
            regions[i] = zone[i] != 0 ? Region::Silhouette : Region::Open;
        else if (reference[i] < kCrease)
            regions[i] = Region::Crease;
        else
            regions[i] = Region::Other;
    }
    return regions;
}
