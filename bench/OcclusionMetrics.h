#pragma once
// How far an occlusion picture is from the ray-traced one, by region: open surfaces, creases, and the open
// surfaces just behind a silhouette, where a screen-space estimate tends to leave a halo.

#include <cstdint>
#include <vector>

enum class Region : uint8_t
{
    None,       // no surface, or one the reference could not reproduce
    Open,       // reference above 0.95, outside the silhouette zone
    Crease,     // reference below 0.7
    Silhouette, // reference above 0.95, within the radius (projected) behind a depth edge
    Other,
};

// Sums over pixels; two of them add up to the pooled figures.
struct OcclusionStats
{
    double pixels = 0.0;
    double absError = 0.0;
    double sumReference = 0.0;
    double sumOurs = 0.0;
    double sumReference2 = 0.0;
    double sumOurs2 = 0.0;
    double sumProduct = 0.0;
    double open = 0.0;
    double openDarkened = 0.0; // open pixels at least 0.1 darker than the reference
    double crease = 0.0;
    double creaseMissed = 0.0; // sum of ours - reference over crease pixels
    double creaseOff = 0.0;    // crease pixels off by more than 0.1 either way
    double silhouette = 0.0;
    double silhouetteDarkening = 0.0; // sum of max(0, reference - ours) over the zone

    void Add(const OcclusionStats& other);
    void Accumulate(const std::vector<float>& reference, const std::vector<float>& ours,
                    const std::vector<Region>& regions);

    double MeanAbsError() const;
    double Correlation() const;
    double OpenDarkenedShare() const;
    double CreaseMiss() const;
    double CreaseOffShare() const;
    double SilhouetteDarkening() const;
};

// Per pixel of a width x height view: the reference's openness, the view depth (positive, 0 where there is no
// surface), the radius and the focal length in pixels (how long one unit at depth 1 looks on the screen).
std::vector<Region> ClassifyRegions(const std::vector<float>& reference, const std::vector<float>& depth, int width,
                                    int height, float radius, float focalPixels);
