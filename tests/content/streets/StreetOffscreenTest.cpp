// Port Calder drawn offscreen at the game's resolution: from the shooting position as the player first
// sees it, and through the scope down onto the fish market. The background colour is one no part of the
// street has, so any pixel left in it is a hole in the view. LONGSHOT_WRITE_SCREENSHOTS=1 rewrites
// port-calder.png and port-calder-scope.png beside this file.
#include "content/streets/Streets.h"
#include "tests/engine/render/RenderTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace content::streets {
namespace {

using engine::Vec3;
using engine::Vec4;
namespace pc = port_calder;

class StreetOffscreenTest : public engine::testing_render::OffscreenTest {
protected:
    static constexpr int ScreenWidth = 1280;
    static constexpr int ScreenHeight = 720;

    // The base fixture's window is small; the street is judged at the size the game opens.
    void SetUp() override {
        OpenWindow(ScreenWidth, ScreenHeight);
        if (!platform_) return;
        AttachRenderer();
        if (!renderer_) return;
        RegisterStreets(engine_);
        ASSERT_NE(engine_.Instantiate("Streets/0"), nullptr);
    }

    engine::Camera* View(Vec3 position, Vec3 angles, float fov) {
        engine::GameObject* o = engine_.CreateObject("MainCamera");
        o->Tag = "MainCamera";
        o->SetPosition(position);
        o->SetEulerAngles(angles);
        auto* camera = o->AddComponent<engine::Camera>();
        camera->FieldOfView = fov;
        camera->Background = Hole;
        return camera;
    }

    void Draw(const char* file) {
        engine_.Step(1.0 / 60.0);
        Capture(ScreenWidth, ScreenHeight, std::string("tests/content/streets/") + file);
    }

    // Distinct colours at 5 bits a channel, and pixels left in the background colour.
    void Judge(std::size_t minColours) {
        std::set<int> colours;
        std::size_t holes = 0;
        for (std::size_t i = 0; i + 3 < pixels_.size(); i += 4) {
            colours.insert((pixels_[i] >> 3) << 10 | (pixels_[i + 1] >> 3) << 5 | (pixels_[i + 2] >> 3));
            holes += pixels_[i] == 255 && pixels_[i + 1] == 0 && pixels_[i + 2] == 255;
        }
        EXPECT_GT(colours.size(), minColours);
        EXPECT_EQ(holes, 0u) << "pixels where nothing was drawn";
    }

    // Mean colour of a block of the picture, x and y from its bottom-left corner.
    engine::testing_render::Rgb Mean(int x0, int y0, int x1, int y1) const {
        long r = 0, g = 0, b = 0, n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::size_t i = (static_cast<std::size_t>(ScreenHeight - 1 - y) * ScreenWidth +
                                       static_cast<std::size_t>(x)) *
                                      4;
                r += pixels_[i];
                g += pixels_[i + 1];
                b += pixels_[i + 2];
                ++n;
            }
        return {static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)};
    }

    static constexpr Vec4 Hole{1, 0, 1, 1};
};

TEST_F(StreetOffscreenTest, TheStreetFromTheShootingPositionFillsTheViewWithSkyStreetAndFronts) {
    engine::Camera* camera = View(pc::PlayerPos, pc::PlayerAngles, 60);
    Draw("port-calder.png");
    Judge(600);
    auto around = [&](Vec3 world) {
        const Vec3 p = camera->WorldToScreenPoint(world, {ScreenWidth, ScreenHeight});
        const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
        return Mean(x - 4, y - 4, x + 4, y + 4);
    };
    // Sky at the top: bluer than it is red.
    const auto sky = Mean(600, 690, 680, 715);
    EXPECT_GT(sky.B, sky.R) << sky;
    // The road between the rails and the centre line: a dark, neutral grey.
    const auto road = around({-1.0f, 0, 30});
    EXPECT_LT(road.R, 120) << road;
    EXPECT_LT(std::abs(road.R - road.B), 25) << road;
    // The fronts either side, between windows at the first floor: the sunlit right brighter than the left
    // in the shade, and both brighter than the road.
    const auto left = around({-9, 4.6f, 46}), right = around({9, 4.6f, 46});
    const int l = left.R + left.G + left.B, r = right.R + right.G + right.B;
    EXPECT_GT(r, l) << left << right;
    EXPECT_GT(l, road.R + road.G + road.B) << left << road;
}

TEST_F(StreetOffscreenTest, TheScopesViewOfTheFishMarketShowsItsStalls) {
    // A scope's narrow view down onto the plaza from about 60 units away, high over the street.
    const Vec3 eye{0, 45, 45}, target{17, 0.15f, 75};
    const Vec3 d = glm::normalize(target - eye);
    const float pitch = -std::asin(d.y) * 180 / 3.14159265f, yaw = std::atan2(d.x, d.z) * 180 / 3.14159265f;
    View(eye, {pitch, yaw, 0}, 15);
    Draw("port-calder-scope.png");
    Judge(400);
}

} // namespace
} // namespace content::streets
