#pragma once
// Where a model goes in the viewer's world: the scale and offset that the written positions get, so that the
// viewer's fixed scene scale, eye and projection show it.

#include <glm/vec3.hpp>

// The viewer's fixed view of its world: written positions are drawn at this scale, from this eye, looking along +x
// with this vertical field of view and aspect.
constexpr float kSceneScale = 0.075f;
constexpr float kEyeHeight = 10.0f;
constexpr float kFieldOfViewDegrees = 45.0f;
constexpr float kAspect = 1440.0f / 900.0f;

enum class PlacementMode
{
    Object, // an object in front of the eye, standing on a floor
    Scene,  // a walk-in model around the eye, as tall as the atrium
    AsIs    // the coordinates as they are
};

struct Bounds
{
    glm::vec3 min;
    glm::vec3 max;
};

// written position = source position x scale + offset, in the model units the viewer scales by kSceneScale.
struct Placement
{
    float scale = 1.0f;
    glm::vec3 offset{0.0f};
};

// Share of the half field of view, up, down and to each side, that an object's box may take. The floor lies
// kEyeHeight below the eye; the object's front face goes where the floor shows at that share below the middle of
// the view, and is scaled to the frame that the view shows there at that share: ObjectFrame() wide and high.
constexpr float kObjectFill = 0.75f;
// An object's depth at most, in world units, so that a long one does not run off into the distance.
constexpr float kObjectDepth = 40.0f;
// The atrium's box in world units (its model's box times the scene scale): the height a walk-in model is given,
// and where its lowest point goes.
constexpr float kAtriumHeight = 124.2f;
constexpr float kAtriumLowest = -6.8f;

Placement PlaceModel(const Bounds& bounds, PlacementMode mode);

// The box of the source bounds once placed, in written model units.
Bounds PlacedBounds(const Bounds& bounds, const Placement& placement);

// The frame in world units (width, height) and its distance ahead of the eye.
struct Frame
{
    float width;
    float height;
    float distance;
};
Frame ObjectFrame();

// How far along +x, in world units, the centre of a box of this size (world units, standing on the floor 10 below
// the eye, centred across the view) must be so that all of it shows within kObjectFill of the half field of view.
float ObjectDistance(const glm::vec3& size);

// The floor an object stands on, in written model units: a square level with the placed box's base, centred under
// it, kFloorSides times the larger of its width and depth across, and never less than kFloorSides times the
// frame's height.
constexpr float kFloorSides = 3.0f;
Bounds FloorUnder(const Bounds& placed);
