#include "engine/render/Render.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace engine {
namespace {

// The game looks along +Z, GL along -Z: mirroring Z turns one view space into the other.
const Mat4 FlipZ = glm::scale(Mat4(1), Vec3(1, 1, -1));

Mat4 CameraToWorld(const Camera& camera) {
    const GameObject* o = camera.Object();
    if (!o) return Mat4(1);
    // Scale on the camera's object must not stretch the view.
    return glm::translate(Mat4(1), o->Position()) * glm::mat4_cast(o->Rotation());
}

// The camera's viewport in pixels, clamped to the screen.
Vec4 PixelRect(const ViewRect& v, Vec2 screen) {
    float x0 = std::clamp(v.X, 0.0f, 1.0f), y0 = std::clamp(v.Y, 0.0f, 1.0f);
    float x1 = std::clamp(v.X + v.Width, 0.0f, 1.0f), y1 = std::clamp(v.Y + v.Height, 0.0f, 1.0f);
    return {x0 * screen.x, y0 * screen.y, std::max(0.0f, x1 - x0) * screen.x,
            std::max(0.0f, y1 - y0) * screen.y};
}

float Aspect(Vec4 rect) {
    return rect.w > 0 && rect.z > 0 ? rect.z / rect.w : 1.0f;
}

} // namespace

Mat4 Camera::View() const {
    return FlipZ * glm::inverse(CameraToWorld(*this));
}

Mat4 Camera::Projection(float aspect) const {
    float nearClip = std::max(NearClip, 1e-4f);
    float farClip = std::max(FarClip, nearClip * 1.001f);
    float fov = std::clamp(FieldOfView, 0.01f, 179.0f) * Math::Deg2Rad;
    return glm::perspectiveRH_NO(fov, aspect > 0 ? aspect : 1.0f, nearClip, farClip);
}

Vec3 Camera::WorldToScreenPoint(Vec3 world, Vec2 screen) const {
    Vec4 rect = PixelRect(Viewport, screen);
    Vec4 view = View() * Vec4(world, 1);
    Vec4 clip = Projection(Aspect(rect)) * view;
    // A point level with the camera has w = 0; nudging it keeps the result finite.
    float w = std::abs(clip.w) < 1e-12f ? 1e-12f : clip.w;
    Vec2 ndc = Vec2(clip) / w;
    return {rect.x + (ndc.x * 0.5f + 0.5f) * rect.z, rect.y + (ndc.y * 0.5f + 0.5f) * rect.w, -view.z};
}

void Camera::ScreenPointToRay(Vec2 pixel, Vec2 screen, Vec3& origin, Vec3& direction) const {
    Vec4 rect = PixelRect(Viewport, screen);
    Vec2 ndc{rect.z > 0 ? (pixel.x - rect.x) / rect.z * 2 - 1 : 0,
             rect.w > 0 ? (pixel.y - rect.y) / rect.w * 2 - 1 : 0};
    float tanHalf = std::tan(std::clamp(FieldOfView, 0.01f, 179.0f) * Math::Deg2Rad * 0.5f);
    Vec3 local{ndc.x * tanHalf * Aspect(rect), ndc.y * tanHalf, 1};
    Mat4 toWorld = CameraToWorld(*this);
    // Starting on the near plane, as nothing closer is drawn.
    origin = Vec3(toWorld * Vec4(local * std::max(NearClip, 1e-4f), 1));
    direction = glm::normalize(Vec3(toWorld * Vec4(local, 0)));
}

RenderSettings& WorldRenderSettings() {
    static RenderSettings settings;
    return settings;
}

} // namespace engine
