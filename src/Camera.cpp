/*
 * Turns a pitch and yaw in degrees into an orthonormal front, right and up basis for the view.
 */
#include "Camera.h"

#include <cmath>

namespace
{
// pi / 180 as a float, so that the conversion is the same single-precision product everywhere.
constexpr float kRadiansPerDegree = 0.017453292f;

glm::vec3 Normalised(const glm::vec3& v)
{
    // A zero-length vector would divide by zero here, so callers must pass one with a direction.
    const float inverseLength = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return v * inverseLength;
}
}

Camera::Camera()
    : mWorldUp(0.0f, 1.0f, 0.0f), mFront(0.0f, 0.0f, -1.0f), mUp(0.0f, 1.0f, 0.0f), mRight(1.0f, 0.0f, 0.0f),
      mPosition(0.0f), mPitch(0.0f), mYaw(-90.0f)
{
    UpdateVectors();
}

void Camera::UpdateVectors()
{
    const float pitch = mPitch * kRadiansPerDegree;
    const float yaw = mYaw * kRadiansPerDegree;
    const float cosPitch = std::cos(pitch);
    // Pitch 0 and yaw -90 give about (0, 0, -1).
    mFront = Normalised(glm::vec3(std::cos(yaw) * cosPitch, std::sin(pitch), std::sin(yaw) * cosPitch));
    mRight = Normalised(glm::cross(mFront, mWorldUp));
    mUp = Normalised(glm::cross(mRight, mFront));
}
