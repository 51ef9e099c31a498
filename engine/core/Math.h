// Vectors, rotations and the game's space: left-handed, Y up, +X right, +Z forward, angles in degrees.
// A rotation from angles (x, y, z) turns z about Z, then x about X, then y about Y (q = qY * qX * qZ).
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

namespace Math {
constexpr float Pi = 3.14159265358979323846f;
constexpr float Deg2Rad = Pi / 180.0f;
constexpr float Rad2Deg = 180.0f / Pi;

inline Vec3 Forward() {
    return {0, 0, 1};
}
inline Vec3 Up() {
    return {0, 1, 0};
}
inline Vec3 Right() {
    return {1, 0, 0};
}

inline Quat Identity() {
    return Quat(1, 0, 0, 0);
}
// Rotation of `degrees` about `axis` (axis need not be normalised; a zero axis gives identity).
Quat AngleAxis(float degrees, Vec3 axis);
// Rotation from angles in degrees, applied z, then x, then y.
Quat FromEuler(Vec3 degrees);
inline Quat FromEuler(float x, float y, float z) {
    return FromEuler(Vec3(x, y, z));
}
// Angles in degrees, each in [0, 360), that FromEuler turns back into the same rotation.
Vec3 ToEuler(Quat q);
// Normalised linear blend; takes the short way round by flipping b when the two disagree in sign.
Quat Nlerp(Quat a, Quat b, float t);
// Rotation that turns +Z to `forward` with +Y as close to `up` as possible; identity for a zero forward.
Quat LookRotation(Vec3 forward, Vec3 up = Up());
// Angle in [0, 360).
float WrapAngle(float degrees);
// Signed difference b - a folded into (-180, 180].
float DeltaAngle(float a, float b);
float Clamp01(float v);
float Lerp(float a, float b, float t);
// Angle in degrees between two directions.
float Angle(Vec3 a, Vec3 b);
} // namespace Math

} // namespace engine
