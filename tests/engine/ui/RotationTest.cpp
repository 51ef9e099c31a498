#include "UiTestSupport.h"

namespace engine::testing_ui {
namespace {

class UiRotationTest : public UiTest {};

// A quarter turn about z turns a wide bar into a tall one about its pivot, counterclockwise on screen.
TEST_F(UiRotationTest, AGraphicTurnsWithItsObjectAboutItsPivot) {
    GameObject* canvas = MakeCanvas();
    GameObject* bar = MakeRect(canvas, "Bar", {0, 0}, {200, 20});
    AddImage(bar);
    const UiDrawList* plain = ui_->BuildDrawList(engine_, {1280, 720});
    ASSERT_FALSE(plain->Vertices.empty());
    auto extent = [](const UiDrawList* list) {
        Vec2 lo{1e9f, 1e9f}, hi{-1e9f, -1e9f};
        for (const UiVertex& v : list->Vertices) {
            lo = glm::min(lo, v.Position);
            hi = glm::max(hi, v.Position);
        }
        return std::pair{lo, hi};
    };
    auto [lo0, hi0] = extent(plain);
    EXPECT_NEAR(hi0.x - lo0.x, 200, 2.5f);
    EXPECT_NEAR(hi0.y - lo0.y, 20, 2.5f);

    bar->SetLocalEulerAngles({0, 0, 90});
    auto [lo1, hi1] = extent(ui_->BuildDrawList(engine_, {1280, 720}));
    EXPECT_NEAR(hi1.x - lo1.x, 20, 2.5f);
    EXPECT_NEAR(hi1.y - lo1.y, 200, 2.5f);
    EXPECT_NEAR((lo1.x + hi1.x) / 2, 640, 1.0f); // still centred on its pivot
    EXPECT_NEAR((lo1.y + hi1.y) / 2, 360, 1.0f);
}

} // namespace
} // namespace engine::testing_ui
