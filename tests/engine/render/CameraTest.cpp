// Camera maths: from the game's left-handed space to GL's clip space and to screen pixels, and back.
#include "engine/core/Engine.h"
#include "engine/render/Render.h"

#include <gtest/gtest.h>
#include <ostream>

namespace engine {
namespace {

// A 4:3 screen. The pixel values expected below are worked out from this size, so changing it
// means working them out again.
constexpr Vec2 Screen{800, 600};

class CameraMaths : public ::testing::Test {
protected:
    // Angles are in degrees about x, y and z. The default viewport covers the whole screen, which
    // is why the cases below that leave it out expect the centre at (400, 300).
    Camera* MakeCamera(Vec3 position, Vec3 angles, ViewRect viewport = {}) {
        GameObject* o = engine_.CreateObject("camera");
        o->SetPosition(position);
        o->SetEulerAngles(angles);
        auto* cam = o->AddComponent<Camera>();
        cam->Viewport = viewport;
        return cam;
    }
    Engine engine_;
};

void ExpectNear(Vec3 actual, Vec3 expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST_F(CameraMaths, ViewTurnsTheCamerasForwardIntoGlsMinusZAndKeepsRightAndUp) {
    // Yawed right and pitched down a little: the camera's own axes must still come out as GL's.
    Camera* cam = MakeCamera({3, 2, -7}, {20, 90, 0});
    const GameObject& o = *cam->Object();
    Mat4 view = cam->View();
    // Only z changes sign on the way from left-handed to right-handed space: 5 units ahead becomes
    // -5, while right and up stay positive. Starting from the camera's own position also checks
    // that the view moves it to the origin.
    ExpectNear(Vec3(view * Vec4(o.Position() + o.Forward() * 5.0f, 1)), {0, 0, -5}, 1e-4f);
    ExpectNear(Vec3(view * Vec4(o.Position() + o.Right() * 2.0f, 1)), {2, 0, 0}, 1e-4f);
    ExpectNear(Vec3(view * Vec4(o.Position() + o.Up() * 3.0f, 1)), {0, 3, 0}, 1e-4f);
}

TEST_F(CameraMaths, ProjectionMapsTheNearAndFarPlanesToGlsDepthRange) {
    Camera* cam = MakeCamera({0, 0, 0}, {0, 0, 0});
    cam->NearClip = 0.5f;
    cam->FarClip = 200;
    Mat4 clip = cam->Projection(4.0f / 3.0f) * cam->View();
    // The camera sits at the origin looking along +Z, so z is the distance ahead. Dividing by w
    // turns clip space into the -1 to 1 depth range.
    auto depth = [&](float z) {
        Vec4 c = clip * Vec4(0, 0, z, 1);
        return c.z / c.w;
    };
    EXPECT_NEAR(depth(0.5f), -1.0f, 1e-4f);
    EXPECT_NEAR(depth(200), 1.0f, 1e-4f);
}

struct ScreenCase {
    const char* Name;
    Vec3 World;
    ViewRect Viewport;
    Vec3 Expected; // pixels and the distance in front of the camera
    // GoogleTest finds this by argument-dependent lookup and prints the case's name for the
    // parameter.
    friend void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.Name; }
};

class WorldToScreen : public CameraMaths, public ::testing::WithParamInterface<ScreenCase> {};

// A camera at (0, 0, -10) looking along +Z with a 90 degree field of view: at distance d the screen's
// half-height covers d world units, and the half-width d times the viewport's aspect.
TEST_P(WorldToScreen, PlacesPointsInPixelsFromTheBottomLeftWithTheirDistance) {
    const ScreenCase& c = GetParam();
    Camera* cam = MakeCamera({0, 0, -10}, {0, 0, 0}, c.Viewport);
    cam->FieldOfView = 90;
    ExpectNear(cam->WorldToScreenPoint(c.World, Screen), c.Expected, 1e-2f);
}

// At distance 20 the half-height of 300 pixels covers 20 units, so 10 units up adds 150 pixels and
// gives y = 450. The small viewport spans x 400 to 600 and y 150 to 300, hence its centre at (500,
// 225).
INSTANTIATE_TEST_SUITE_P(
    Cases, WorldToScreen,
    ::testing::Values(
        ScreenCase{"AheadOnTheAxisIsTheCentre", {0, 0, 10}, {}, {400, 300, 20}},
        ScreenCase{"UpIsUpTheScreen", {0, 10, 10}, {}, {400, 450, 20}},
        ScreenCase{"RightIsRightOnTheScreen", {10, 0, 10}, {}, {550, 300, 20}},
        ScreenCase{"AtTheTopRightCorner", {20 * 4.0f / 3.0f, 20, 10}, {}, {800, 600, 20}},
        ScreenCase{"BehindHasANegativeDistance", {0, 0, -15}, {}, {400, 300, -5}},
        ScreenCase{"InASmallViewportItsCentre", {0, 0, 10}, {0.5f, 0.25f, 0.25f, 0.25f}, {500, 225, 20}},
        ScreenCase{"InASmallViewportItsTopEdge", {0, 20, 10}, {0.5f, 0.25f, 0.25f, 0.25f}, {500, 300, 20}}));

TEST_F(CameraMaths, ARayThroughAPixelLeadsBackToThatPixel) {
    Camera* cam = MakeCamera({4, 1.5f, -2}, {15, 230, 5}, {0.7f, 0.7f, 0.25f, 0.25f});
    // The viewport spans x 560 to 760 and y 420 to 570, so these pixels lie inside it or on its
    // top edge.
    for (Vec2 pixel : {Vec2(660, 480), Vec2(570, 430), Vec2(750, 570), Vec2(600, 560)}) {
        Vec3 origin, direction;
        cam->ScreenPointToRay(pixel, Screen, origin, direction);
        EXPECT_NEAR(glm::length(direction), 1.0f, 1e-5f);
        // Checked separately because points behind the camera on the same line can project to the
        // same pixel.
        EXPECT_GT(glm::dot(direction, cam->Object()->Forward()), 0) << "the ray points into the view";
        for (float along : {0.0f, 3.0f, 50.0f}) {
            Vec3 p = cam->WorldToScreenPoint(origin + direction * along, Screen);
            EXPECT_NEAR(p.x, pixel.x, 1e-2f) << along;
            EXPECT_NEAR(p.y, pixel.y, 1e-2f) << along;
        }
    }
}

TEST_F(CameraMaths, TheRayThroughTheCentreStartsOnTheNearPlaneAlongForward) {
    Camera* cam = MakeCamera({1, 2, 3}, {0, 90, 0});
    cam->NearClip = 0.3f;
    Vec3 origin, direction;
    cam->ScreenPointToRay(Screen / 2.0f, Screen, origin, direction);
    // A yaw of 90 degrees turns forward from +Z to +X, so the near distance is added to x: 1 + 0.3
    // = 1.3.
    ExpectNear(direction, {1, 0, 0}, 1e-5f);
    ExpectNear(origin, {1.3f, 2, 3}, 1e-5f);
}

} // namespace
} // namespace engine
