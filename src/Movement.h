#pragma once
#include <glm/glm.hpp>

// The eye's damped motion: a position-Verlet step that keeps 0.99 of the last frame's displacement, adds the
// frame's acceleration, bounds the speed and brings a slow drift (no acceleration) to rest.
namespace Movement
{
constexpr float kAcceleration = 100.0f; // units per second squared per unit of input
constexpr float kMaxSquaredSpeed = 400.0f;
constexpr float kRestSquaredSpeed = 0.02f;

// One step of deltaMs milliseconds: previous takes the old position, position the new one. A delta of 0 ms or
// less has no speed to speak of: both positions stay.
void Step(glm::vec3& position, glm::vec3& previous, const glm::vec3& acceleration, float deltaMs);
}
