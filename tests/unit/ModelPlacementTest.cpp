#include <gtest/gtest.h>

#include <cmath>

#include "ModelPlacement.h"

namespace
{
// Worked by hand: the object may take 0.75 of tan(22.5 degrees) = 0.310660 up and down, and 1.6 times that,
// 0.497056, to the sides. The floor, 10 below the eye, shows at that share 10 / 0.310660 = 32.19 ahead, where the
// view is 20 high and 2 x 32.19 x 0.497056 = 32.0 wide.
constexpr float kFrameDistance = 32.1895f;
constexpr float kUpDown = 0.310660f;
constexpr float kSideways = 0.497056f;
// Float rounding of the products above.
constexpr float kWorldTolerance = 1e-3f;

Bounds World(const Bounds& bounds, const Placement& placement)
{
    const Bounds placed = PlacedBounds(bounds, placement);
    return {placed.min * kSceneScale, placed.max * kSceneScale};
}

void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(ModelPlacementTest, TheObjectFrameIsWhatTheViewShowsAboveTheFloor)
{
    const Frame frame = ObjectFrame();
    EXPECT_NEAR(frame.distance, kFrameDistance, kWorldTolerance);
    EXPECT_NEAR(frame.height, 20.0f, kWorldTolerance);
    EXPECT_NEAR(frame.width, 32.0f, kWorldTolerance);
}

// (source box, the world box expected) for boxes of every shape: each is scaled by its most limiting side
// (height to 20, width to 32, depth to 40), stands on the floor at y = 0 centred across the view, its front face
// at the frame's distance.
struct ObjectCase
{
    Bounds source;
    Bounds world;
};

const ObjectCase kObjects[] = {
    // A unit cube about the origin: its height limits it to 20.
    {{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}, {{kFrameDistance, 0, -10}, {kFrameDistance + 20, 20, 10}}},
    // A box in metres far from the origin, wide: 4 wide and 1 high, width limits to 32 (x 8; height 8).
    {{{100, 50, -2}, {101, 51, 2}}, {{kFrameDistance, 0, -16}, {kFrameDistance + 8, 8, 16}}},
    // Long: 10 deep, depth limits to 40 (x 4: 4 high, 16 wide).
    {{{0, 0, 0}, {10, 1, 4}}, {{kFrameDistance, 0, -8}, {kFrameDistance + 40, 4, 8}}},
    // A flat square facing the eye (no depth): its height limits it.
    {{{0, 0, -1}, {0, 2, 1}}, {{kFrameDistance, 0, -10}, {kFrameDistance, 20, 10}}},
};

TEST(ModelPlacementTest, AnObjectFillsTheFrameOnTheFloorInFrontOfTheEye)
{
    for (const ObjectCase& c : kObjects)
    {
        const Bounds world = World(c.source, PlaceModel(c.source, PlacementMode::Object));
        ExpectNear(world.min, c.world.min, kWorldTolerance);
        ExpectNear(world.max, c.world.max, kWorldTolerance);
        // Every corner in view, the near ones no further out than the fill allows, and inside the depth range.
        for (float y : {world.min.y, world.max.y})
        {
            for (float z : {world.min.z, world.max.z})
            {
                EXPECT_LE(std::fabs(y - kEyeHeight) / world.min.x, kUpDown + 1e-4f);
                EXPECT_LE(std::fabs(z) / world.min.x, kSideways + 1e-4f);
            }
        }
        EXPECT_GT(world.min.x, 1.0f);
        EXPECT_LT(world.max.x, 500.0f);
    }
}

TEST(ModelPlacementTest, AModelOfOnePointKeepsItsSize)
{
    const Bounds point{{3, 3, 3}, {3, 3, 3}};
    EXPECT_FLOAT_EQ(PlaceModel(point, PlacementMode::Object).scale, 1.0f);
}

TEST(ModelPlacementTest, TheFloorLiesUnderTheObjectThreeTimesItsWidthAcross)
{
    // The unit cube placed: 20 x 20 x 20 in the world, so the floor is 60 across, centred under it.
    const Bounds cube{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    const Bounds floor = FloorUnder(PlacedBounds(cube, PlaceModel(cube, PlacementMode::Object)));
    const Bounds world{floor.min * kSceneScale, floor.max * kSceneScale};
    ExpectNear(world.min, {kFrameDistance + 10 - 30, 0, -30}, kWorldTolerance);
    ExpectNear(world.max, {kFrameDistance + 10 + 30, 0, 30}, kWorldTolerance);
}

TEST(ModelPlacementTest, TheAtriumAsAWalkInSceneStaysWhereItIs)
{
    // The prepared atrium's box, in its model units.
    const Bounds atrium{{-1740.276f, -90.6689f, -779.8512f}, {1741.724f, 1565.3311f, 780.1488f}};
    const Placement placement = PlaceModel(atrium, PlacementMode::Scene);
    EXPECT_NEAR(placement.scale, 1.0f, 1e-4f);
    const Bounds placed = PlacedBounds(atrium, placement);
    // Within a model unit: the atrium's box is centred 0.7 and 0.15 units off the axis.
    ExpectNear(placed.min, atrium.min, 1.0f);
    ExpectNear(placed.max, atrium.max, 1.0f);
}

TEST(ModelPlacementTest, AWalkInSceneIsAsTallAsTheAtriumWithTheEyeAboveItsFloor)
{
    // A room in metres, 3 high, its floor at 1: the eye ends up 16.8 above the floor, a seventh of the height up.
    const Bounds room{{10, 1, 10}, {20, 4, 16}};
    const Bounds world = World(room, PlaceModel(room, PlacementMode::Scene));
    ExpectNear(world.min, {-kAtriumHeight * 10 / 3 / 2, kAtriumLowest, -kAtriumHeight * 6 / 3 / 2},
               kWorldTolerance * 10);
    ExpectNear(world.max, {kAtriumHeight * 10 / 3 / 2, kAtriumLowest + kAtriumHeight, kAtriumHeight * 6 / 3 / 2},
               kWorldTolerance * 10);
    EXPECT_GT(kEyeHeight, world.min.y);
}

TEST(ModelPlacementTest, AsIsKeepsTheCoordinates)
{
    const Placement placement = PlaceModel({{-5, -5, -5}, {7, 8, 9}}, PlacementMode::AsIs);
    EXPECT_EQ(placement.scale, 1.0f);
    EXPECT_EQ(placement.offset, glm::vec3(0.0f));
}
}
