#include "ModelPlacement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
float HalfViewTangent()
{
    return std::tan(kFieldOfViewDegrees * 0.5f * 3.14159265f / 180.0f);
}

// The middle of the box's base.
glm::vec3 BaseCentre(const Bounds& bounds)
{
    return glm::vec3((bounds.min.x + bounds.max.x) * 0.5f, bounds.min.y, (bounds.min.z + bounds.max.z) * 0.5f);
}

Placement PlaceObject(const Bounds& bounds)
{
    const glm::vec3 size = bounds.max - bounds.min;
    const Frame frame = ObjectFrame();
    // Each side limits the scale that it has; a side of nothing, none (a model of one point keeps its size).
    float worldScale = std::numeric_limits<float>::max();
    const std::pair<float, float> limits[] = {{size.z, frame.width}, {size.y, frame.height}, {size.x, kObjectDepth}};
    for (const auto& [side, limit] : limits)
        worldScale = side > 0.0f ? std::min(worldScale, limit / side) : worldScale;
    if (worldScale == std::numeric_limits<float>::max())
        worldScale = kSceneScale;
    const float distance = ObjectDistance(size * worldScale);
    // The box's base centre goes to (distance, 0, 0) in the world: on the floor 10 below the eye.
    Placement placement;
    placement.scale = worldScale / kSceneScale;
    placement.offset = glm::vec3(distance, 0.0f, 0.0f) / kSceneScale - BaseCentre(bounds) * placement.scale;
    return placement;
}

Placement PlaceScene(const Bounds& bounds)
{
    const glm::vec3 size = bounds.max - bounds.min;
    const float worldScale = size.y > 0.0f ? kAtriumHeight / size.y : kSceneScale;
    Placement placement;
    placement.scale = worldScale / kSceneScale;
    placement.offset = glm::vec3(0.0f, kAtriumLowest, 0.0f) / kSceneScale - BaseCentre(bounds) * placement.scale;
    return placement;
}
}

Frame ObjectFrame()
{
    const float vertical = kObjectFill * HalfViewTangent();
    const float distance = kEyeHeight / vertical;
    return {2.0f * distance * vertical * kAspect, 2.0f * kEyeHeight, distance};
}

float ObjectDistance(const glm::vec3& size)
{
    const float vertical = kObjectFill * HalfViewTangent();
    const float horizontal = vertical * kAspect;
    // The near face is the one that must fit: its bottom edge lies kEyeHeight below the eye, its top edge
    // size.y - kEyeHeight above it, its sides size.z / 2 off the axis.
    const float nearFace =
        std::max({kEyeHeight / vertical, (size.y - kEyeHeight) / vertical, size.z * 0.5f / horizontal});
    return nearFace + size.x * 0.5f;
}

Placement PlaceModel(const Bounds& bounds, PlacementMode mode)
{
    switch (mode)
    {
    case PlacementMode::Object:
        return PlaceObject(bounds);
    case PlacementMode::Scene:
        return PlaceScene(bounds);
    case PlacementMode::AsIs:
        break;
    }
    return Placement();
}

Bounds PlacedBounds(const Bounds& bounds, const Placement& placement)
{
    return {bounds.min * placement.scale + placement.offset, bounds.max * placement.scale + placement.offset};
}

Bounds FloorUnder(const Bounds& placed)
{
    const glm::vec3 size = placed.max - placed.min;
    const float half = 0.5f * kFloorSides * std::max({size.x, size.z, ObjectFrame().height / kSceneScale});
    const glm::vec3 centre = (placed.min + placed.max) * 0.5f;
    return {glm::vec3(centre.x - half, placed.min.y, centre.z - half),
            glm::vec3(centre.x + half, placed.min.y, centre.z + half)};
}
