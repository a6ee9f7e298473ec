#include "Movement.h"

#include <cmath>

namespace Movement
{
void Step(glm::vec3& position, glm::vec3& previous, const glm::vec3& acceleration, float deltaMs)
{
    if (!(deltaMs > 0.0f))
        return;
    const float dt = deltaMs / 1000.0f;
    glm::vec3 velocity = (1.99f * position - 0.99f * previous + acceleration * dt * dt - position) / dt;
    const float squaredSpeed = glm::dot(velocity, velocity);
    // Only a drift comes to rest: above some 700 frames per second one frame's push stays below the rest speed,
    // and a held key would never get the eye moving.
    const bool drifting = acceleration == glm::vec3(0.0f);
    if (squaredSpeed > kMaxSquaredSpeed)
        velocity *= std::sqrt(kMaxSquaredSpeed / squaredSpeed);
    else if (drifting && squaredSpeed < kRestSquaredSpeed)
        velocity = glm::vec3(0.0f);
    previous = position;
    position += velocity * dt;
}
}
