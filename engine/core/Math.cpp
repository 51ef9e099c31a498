#include "engine/core/Math.h"

#include <algorithm>
#include <cmath>

namespace engine::Math {

Quat AngleAxis(float degrees, Vec3 axis) {
    float len = glm::length(axis);
    if (len <= 1e-12f) return Identity();
    return glm::angleAxis(degrees * Deg2Rad, axis / len);
}

Quat FromEuler(Vec3 degrees) {
    Quat qx = glm::angleAxis(degrees.x * Deg2Rad, Vec3(1, 0, 0));
    Quat qy = glm::angleAxis(degrees.y * Deg2Rad, Vec3(0, 1, 0));
    Quat qz = glm::angleAxis(degrees.z * Deg2Rad, Vec3(0, 0, 1));
    return qy * qx * qz;
}

float WrapAngle(float degrees) {
    float a = std::fmod(degrees, 360.0f);
    if (a < 0) a += 360.0f;
    // fmod of a tiny negative number plus 360 can round to 360 itself.
    if (a >= 360.0f) a = 0.0f;
    return a;
}

Vec3 ToEuler(Quat q) {
    // R = Ry * Rx * Rz; in row/column terms m(1,2) = -sin x, m(1,0)/m(1,1) give z, m(0,2)/m(2,2) give y.
    // Worked in double: close to straight up or down, y and z come from entries scaled by cos x, and
    // float rounding there shows as a visible turn.
    glm::dmat3 m = glm::mat3_cast(glm::normalize(glm::dquat(q.w, q.x, q.y, q.z)));
    auto at = [&](int row, int col) { return m[col][row]; };
    constexpr double ToDegrees = 180.0 / 3.14159265358979323846;
    double sx = -at(1, 2);
    double cx = std::hypot(at(1, 0), at(1, 1));
    double x = std::atan2(sx, cx), y, z;
    if (cx < 1e-6) {
        // Looking straight up or down: z and y turn about the same axis, so put it all into y.
        z = 0;
        y = std::atan2(-at(2, 0), at(0, 0));
    } else {
        y = std::atan2(at(0, 2), at(2, 2));
        z = std::atan2(at(1, 0), at(1, 1));
    }
    return {WrapAngle(static_cast<float>(x * ToDegrees)), WrapAngle(static_cast<float>(y * ToDegrees)),
            WrapAngle(static_cast<float>(z * ToDegrees))};
}

Quat Nlerp(Quat a, Quat b, float t) {
    if (glm::dot(a, b) < 0) b = -b;
    Quat r(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
    return glm::normalize(r);
}

Quat LookRotation(Vec3 forward, Vec3 up) {
    float len = glm::length(forward);
    if (len <= 1e-12f) return Identity();
    Vec3 f = forward / len;
    Vec3 r = glm::cross(up, f);
    if (glm::length(r) <= 1e-6f) {
        // Forward parallel to up: pick any right that is perpendicular.
        r = glm::cross(std::abs(f.z) < 0.9f ? Vec3(0, 0, 1) : Vec3(1, 0, 0), f);
    }
    r = glm::normalize(r);
    Vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f); // columns: where +X, +Y and +Z go
    return glm::normalize(glm::quat_cast(m));
}

float DeltaAngle(float a, float b) {
    float d = WrapAngle(b - a);
    if (d > 180.0f) d -= 360.0f;
    return d;
}

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}
float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}

float Angle(Vec3 a, Vec3 b) {
    float la = glm::length(a), lb = glm::length(b);
    if (la <= 1e-12f || lb <= 1e-12f) return 0;
    float c = std::clamp(glm::dot(a, b) / (la * lb), -1.0f, 1.0f);
    return std::acos(c) * Rad2Deg;
}

} // namespace engine::Math
