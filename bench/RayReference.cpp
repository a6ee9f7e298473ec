#include "RayReference.h"

#include <cmath>
#include <limits>

#include "SSAOKernel.h"

namespace
{
constexpr int kStrata = 16;
static_assert(kStrata * kStrata == RayReference::kRays, "one ray per stratum");

// A small integer hash (lowbias32): decorrelated numbers from a pixel index without shared state between threads.
uint32_t Hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

float Unit(uint32_t bits)
{
    return static_cast<float>(bits >> 8) * (1.0f / 16777216.0f);
}

// Two tangents completing the normal to an orthonormal basis, without a branch on a chosen axis.
void Tangents(const glm::vec3& n, glm::vec3* t, glm::vec3* b)
{
    const float sign = std::copysign(1.0f, n.z);
    const float a = -1.0f / (sign + n.z);
    const float c = n.x * n.y * a;
    *t = glm::vec3(1.0f + sign * n.x * n.x * a, sign * c, -sign * n.x);
    *b = glm::vec3(c, sign + n.y * n.y * a, -n.y);
}
}

RayReference::RayReference() : mDevice(nullptr), mScene(nullptr)
{
}

RayReference::~RayReference()
{
    if (mScene != nullptr)
        rtcReleaseScene(mScene);
    if (mDevice != nullptr)
        rtcReleaseDevice(mDevice);
}

int RayReference::Build(const std::vector<glm::vec3>& triangles)
{
    mDevice = rtcNewDevice(nullptr);
    if (mDevice == nullptr)
        return -1;
    mScene = rtcNewScene(mDevice);
    RTCGeometry geometry = rtcNewGeometry(mDevice, RTC_GEOMETRY_TYPE_TRIANGLE);
    const size_t vertexCount = triangles.size();
    auto* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                                 3 * sizeof(float), vertexCount));
    auto* indices = static_cast<uint32_t*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                   3 * sizeof(uint32_t), vertexCount / 3));
    if (vertices == nullptr || indices == nullptr)
        return -1;
    for (size_t i = 0; i < vertexCount; ++i)
    {
        vertices[3 * i] = triangles[i].x;
        vertices[3 * i + 1] = triangles[i].y;
        vertices[3 * i + 2] = triangles[i].z;
        indices[i] = static_cast<uint32_t>(i);
    }
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(mScene, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(mScene);
    return rtcGetDeviceError(mDevice) == RTC_ERROR_NONE ? 0 : -1;
}

bool RayReference::FirstHit(const glm::vec3& origin, const glm::vec3& direction, float* distance,
                            glm::vec3* normal) const
{
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit query{};
    query.ray.org_x = origin.x;
    query.ray.org_y = origin.y;
    query.ray.org_z = origin.z;
    query.ray.dir_x = direction.x;
    query.ray.dir_y = direction.y;
    query.ray.dir_z = direction.z;
    query.ray.tnear = 0.0f;
    query.ray.tfar = std::numeric_limits<float>::infinity();
    query.ray.mask = ~0U;
    query.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    query.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(mScene, &context, &query);
    if (query.hit.geomID == RTC_INVALID_GEOMETRY_ID)
        return false;
    *distance = query.ray.tfar;
    const glm::vec3 n = glm::normalize(glm::vec3(query.hit.Ng_x, query.hit.Ng_y, query.hit.Ng_z));
    *normal = glm::dot(n, direction) > 0.0f ? -n : n;
    return true;
}

bool RayReference::Blocked(const glm::vec3& origin, const glm::vec3& direction, float from, float to) const
{
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRay ray{};
    ray.org_x = origin.x;
    ray.org_y = origin.y;
    ray.org_z = origin.z;
    ray.dir_x = direction.x;
    ray.dir_y = direction.y;
    ray.dir_z = direction.z;
    ray.tnear = from;
    ray.tfar = to;
    ray.mask = ~0U;
    rtcOccluded1(mScene, &context, &ray);
    return ray.tfar < 0.0f; // Embree marks a hit with tfar = -inf
}

void RayReference::Openness(const glm::vec3& point, const glm::vec3& normal, uint32_t seed,
                            const std::vector<float>& radii, float* open) const
{
    glm::vec3 tangent;
    glm::vec3 bitangent;
    Tangents(normal, &tangent, &bitangent);
    std::vector<int> unblocked(radii.size(), 0);
    // One random shift of the whole stratified pattern per point, plus a jitter inside each stratum.
    const float shiftU = Unit(Hash(seed * 2U + 1U));
    const float shiftV = Unit(Hash(seed * 2U + 2U));
    for (int i = 0; i < kRays; ++i)
    {
        const uint32_t jitter = Hash(seed * 977U + static_cast<uint32_t>(i));
        float u = (static_cast<float>(i % kStrata) + Unit(jitter)) / kStrata + shiftU;
        float v = (static_cast<float>(i / kStrata) + Unit(Hash(jitter))) / kStrata + shiftV;
        u -= std::floor(u);
        v -= std::floor(v);
        const glm::vec3 local = KernelSample(u, v);
        const glm::vec3 direction = local.x * tangent + local.y * bitangent + local.z * normal;
        float from = 0.0f;
        for (size_t r = 0; r < radii.size(); ++r)
        {
            if (Blocked(point, direction, from, radii[r]))
                break;
            ++unblocked[r];
            from = radii[r];
        }
    }
    for (size_t r = 0; r < radii.size(); ++r)
        open[r] = static_cast<float>(unblocked[r]) / kRays;
}
