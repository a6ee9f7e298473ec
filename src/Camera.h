#pragma once
#include <glm/glm.hpp>

// The eye: a position and a view orientation as pitch and yaw in degrees, with the orthonormal view basis derived
// from the two angles. It builds no matrix; the frame loop makes the view from it.
class Camera
{
public:
    Camera();
    virtual ~Camera() = default;

    // Recomputes front, right and up from pitch and yaw. The pitch must lie strictly inside -90..90 degrees:
    // at the poles the right vector has no direction.
    void UpdateVectors();

    glm::vec3 mWorldUp;
    glm::vec3 mFront;
    glm::vec3 mUp;
    glm::vec3 mRight;
    glm::vec3 mPosition;
    float mPitch; // degrees, positive looks up
    float mYaw;   // degrees about world y: 0 looks along +x, -90 along -z
};
