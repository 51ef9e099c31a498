// The rifles and the scope overlay drawn offscreen as the game draws them: the six rifles side by side
// in a studio light, and the overlay over a gradient. LONGSHOT_WRITE_SCREENSHOTS=1 rewrites rifles.png
// and scope.png beside this file.
#include "content/rifles/Rifles.h"
#include "tests/engine/render/RenderTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace content::rifles {
namespace {

using engine::Vec3;
using engine::Vec4;

// A larger picture than the renderer tests' own, so a rifle's details can be judged.
class RifleShowcaseOffscreenTest : public engine::testing_render::OffscreenTest {
protected:
    static constexpr int ShotWidth = 1280;
    static constexpr int ShotHeight = 800;

    void SetUp() override {
        OpenWindow(ShotWidth, ShotHeight);
        if (!platform_) return;
        AttachRenderer();
    }

    void Shot(const char* file) {
        engine_.Step(1.0 / 60.0);
        Capture(ShotWidth, ShotHeight, file ? std::string("tests/content/rifles/") + file : std::string());
    }

    // Red, green, blue at x, y from the bottom-left corner.
    std::array<int, 3> Pixel(const std::vector<std::uint8_t>& p, int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(ShotHeight - 1 - y) * ShotWidth + static_cast<std::size_t>(x)) * 4;
        return {p[i], p[i + 1], p[i + 2]};
    }

    // An unlit quad across the plane through `centre` spanned by `right` and `up`, coloured per corner.
    void Backdrop(Vec3 centre, Vec3 right, Vec3 up, Vec4 bottom, Vec4 top) {
        auto m = std::make_shared<engine::Mesh>();
        m->Positions = {centre - right - up, centre + right - up, centre + right + up, centre - right + up};
        m->Colors = {bottom, bottom, top, top};
        m->Indices = {0, 1, 2, 0, 2, 3};
        auto material = engine::testing_render::MakeMaterial({1, 1, 1, 1});
        material->TwoSided = true;
        AddMesh(m, material);
    }
};

TEST_F(RifleShowcaseOffscreenTest, TheSixRiflesSideBySideInAStudioLight) {
    engine::RenderSettings& world = engine::WorldRenderSettings();
    world.Fog = false;
    world.AmbientColor = {0.36f, 0.38f, 0.42f};
    engine::GameObject* sun = engine_.CreateObject("key light");
    sun->AddComponent<engine::DirectionalLight>()->Intensity = 1;
    sun->SetRotation(engine::Math::LookRotation(glm::normalize(Vec3(-0.55f, -0.75f, -0.35f))));

    // The camera on the rifles' right, looking across them; muzzles point right in the picture.
    engine::GameObject* camObject = AddCamera({4.6f, 0.95f, 0}, {0.1f, 0.1f, 0.12f, 1});
    camObject->SetEulerAngles({11, -90, 0});
    auto* camera = camObject->GetComponent<engine::Camera>();
    camera->FieldOfView = 25;
    Backdrop({-1.2f, 0, 0}, {0, 0, 4}, {0, 2.6f, 0}, {0.30f, 0.31f, 0.33f, 1}, {0.08f, 0.09f, 0.11f, 1});
    Shot(nullptr);
    const std::vector<std::uint8_t> empty = pixels_;

    const char* names[] = {"Dragunov SVD", "Steyr Scout", "Remington M24", "Accuracy AWM", "Barrett M82A1",
                           "CheyTac M200"};
    std::vector<Vec3> grips;
    for (int i = 0; i < 6; ++i) {
        const float z = (i % 2 == 0 ? -0.84f : 0.86f) - 0.27f, y = 0.60f - 0.62f * static_cast<float>(i / 2);
        engine::GameObject* model = MakeRifleModel(engine_, names[i], nullptr, 10);
        model->SetPosition({0, y, z});
        model->SetEulerAngles({0, -8, 0});
        grips.push_back(camera->WorldToScreenPoint(model->Position() + Vec3(0, -0.05f, 0.0f), {ShotWidth, ShotHeight}));
    }
    Shot("rifles.png");

    // Many shades of metal, wood, polymer and brass, not a flat picture.
    std::set<int> colours;
    for (std::size_t i = 0; i < pixels_.size(); i += 4)
        colours.insert((pixels_[i] >> 3) << 10 | (pixels_[i + 1] >> 3) << 5 | (pixels_[i + 2] >> 3));
    EXPECT_GT(colours.size(), 300u);
    // Each rifle covers a good part of its cell, its grip where it is placed.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(names[i]);
        const int cx = static_cast<int>(grips[static_cast<std::size_t>(i)].x);
        const int cy = static_cast<int>(grips[static_cast<std::size_t>(i)].y);
        ASSERT_TRUE(cx > 0 && cx < ShotWidth && cy > 0 && cy < ShotHeight);
        int covered = 0;
        for (int y = std::max(0, cy - 100); y < std::min(ShotHeight, cy + 100); ++y)
            for (int x = std::max(0, cx - 200); x < std::min(ShotWidth, cx + 400); ++x) {
                const auto a = Pixel(pixels_, x, y), b = Pixel(empty, x, y);
                covered += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 20;
            }
        EXPECT_GT(covered, 9000);
        const auto g = Pixel(pixels_, cx, cy), e = Pixel(empty, cx, cy);
        EXPECT_GT(std::abs(g[0] - e[0]) + std::abs(g[1] - e[1]) + std::abs(g[2] - e[2]), 20) << "the grip";
    }
}

TEST_F(RifleShowcaseOffscreenTest, TheScopeOverlayFramesTheViewWithItsReticle) {
    engine::WorldRenderSettings().Fog = false;
    AddCamera({0, 0, 0}, {0, 0, 0, 1})->GetComponent<engine::Camera>()->FieldOfView = 60;
    // A street-like gradient: sky above, warm ground below.
    Backdrop({0, 1.5f, 10}, {12, 0, 0}, {0, 4.5f, 0}, {0.70f, 0.80f, 0.92f, 1}, {0.30f, 0.50f, 0.80f, 1});
    Backdrop({0, -3, 10}, {12, 0, 0}, {0, 3, 0}, {0.28f, 0.22f, 0.18f, 1}, {0.55f, 0.50f, 0.44f, 1});
    Shot(nullptr);
    const std::vector<std::uint8_t> plain = pixels_;

    // The overlay as the HUD lays it: a square of the screen's height, black bars beside it.
    const float h = std::tan(30.0f * engine::Math::Deg2Rad);
    auto overlay = engine::testing_render::MakeMaterial({1, 1, 1, 1}, false, true);
    overlay->MainTexture = ScopeOverlayTexture();
    AddMesh(engine::testing_render::MakeQuadAt(-h, -h, h, h, 1), overlay);
    AddMesh(engine::testing_render::MakeQuadAt(-3, -h, -h + 0.001f, h, 1), engine::testing_render::MakeMaterial({0, 0, 0, 1}));
    AddMesh(engine::testing_render::MakeQuadAt(h - 0.001f, -h, 3, h, 1), engine::testing_render::MakeMaterial({0, 0, 0, 1}));
    Shot("scope.png");

    const int cx = ShotWidth / 2, cy = ShotHeight / 2, r = ShotHeight / 2;
    auto sum = [](std::array<int, 3> c) { return c[0] + c[1] + c[2]; };
    // Clear glass off the reticle shows the view unchanged.
    for (auto [dx, dy] : {std::pair{0.25f, 0.2f}, {-0.3f, -0.25f}, {0.1f, -0.35f}}) {
        const int x = cx + static_cast<int>(dx * static_cast<float>(r)), y = cy + static_cast<int>(dy * static_cast<float>(r));
        EXPECT_NEAR(sum(Pixel(pixels_, x, y)), sum(Pixel(plain, x, y)), 6) << dx << ", " << dy;
    }
    // The tube is black around the circle and beside the square.
    EXPECT_EQ(sum(Pixel(pixels_, cx - r + 2, cy - r + 2)), 0);
    EXPECT_EQ(sum(Pixel(pixels_, 10, cy)), 0);
    EXPECT_GT(sum(Pixel(plain, cx - r + 2, cy - r + 2)), 100);
    // The cross hair darkens the view along both axes; the centre is red.
    int dark = 0;
    for (int k = 10; k < r * 9 / 10; k += 7)
        dark += sum(Pixel(pixels_, cx + k, cy)) < sum(Pixel(plain, cx + k, cy)) / 2 ||
                sum(Pixel(pixels_, cx + k, cy - 1)) < sum(Pixel(plain, cx + k, cy - 1)) / 2;
    EXPECT_GT(dark, (r * 9 / 10 - 10) / 7 * 8 / 10);
    const auto centre = Pixel(pixels_, cx, cy);
    EXPECT_GT(centre[0], 2 * centre[1] + 40);
}

} // namespace
} // namespace content::rifles
