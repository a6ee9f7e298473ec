#pragma once
// Ray-traced ambient occlusion over a triangle soup with Embree: what a screen-space estimate is measured against.

#include <embree3/rtcore.h>

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

class RayReference
{
public:
    static constexpr int kRays = 256; // 16 x 16 strata of the cosine-weighted hemisphere

    RayReference();
    ~RayReference();
    RayReference(const RayReference&) = delete;
    RayReference& operator=(const RayReference&) = delete;

    // Three vertices per triangle; 0, or -1 when Embree refuses the device or the scene.
    int Build(const std::vector<glm::vec3>& triangles);

    // The first surface along a ray: its distance and its geometric normal turned towards the origin.
    bool FirstHit(const glm::vec3& origin, const glm::vec3& direction, float* distance, glm::vec3* normal) const;

    // For each radius (ascending), the share of kRays cosine-weighted rays about the normal that nothing hits
    // within it. The seed turns the strata per point, so that neighbouring pixels do not share one pattern.
    void Openness(const glm::vec3& point, const glm::vec3& normal, uint32_t seed, const std::vector<float>& radii,
                  float* open) const;

private:
    bool Blocked(const glm::vec3& origin, const glm::vec3& direction, float from, float to) const;

    RTCDevice mDevice;
    RTCScene mScene;
};
