// Laying out, routing and drawing a steady UI allocates nothing once the glyphs are in the atlas.
#include "tests/engine/core/AllocationCount.h"
#include "tests/engine/ui/UiTestSupport.h"

namespace engine::testing_ui {
namespace {

using UiAllocationTest = UiTest;

TEST_F(UiAllocationTest, SteadyFramesOfAFullScreenAllocateNothing) {
    GameObject* canvas = MakeCanvas();
    int clicks = 0;
    for (int i = 0; i < 30; ++i) {
        Vec2 at{-500.0f + 200.0f * static_cast<float>(i % 6), 280.0f - 110.0f * static_cast<float>(i / 6)};
        Button* button = MakeButton(canvas, "button" + std::to_string(i), at, {180, 90});
        static_cast<Image*>(button->TargetGraphic.Get())->Shape = ImageShape::RoundedRectangle;
        AddLabel(button->Object(), "Mission " + std::to_string(i + 1));
        button->OnClick.Subscribe([&clicks] { ++clicks; });
    }
    GameObject* sliderObject = MakeRect(canvas, "zoom", {0, -320}, {600, 30});
    AddImage(sliderObject)->Shape = ImageShape::RoundedRectangle;
    auto* slider = sliderObject->AddComponent<Slider>();
    slider->MaxValue = 6;
    GameObject* fill = MakeRect(sliderObject, "fill", {0, 0}, {0, 0});
    Image* fillImage = AddImage(fill);
    fillImage->Filled = true;
    fillImage->Fill = FillMethod::Radial360;
    fillImage->SetFillAmount(0.4f);
    slider->FillRect = fill->GetComponent<RectTransform>();
    GameObject* handle = MakeRect(sliderObject, "handle", {0, 0}, {30, 0});
    AddImage(handle)->Shape = ImageShape::Ring;
    slider->HandleRect = handle->GetComponent<RectTransform>();
    float last = -1;
    slider->OnValueChanged.Subscribe([&last](float v) { last = v; });

    // A finger held on the slider, moving every frame through the same few places.
    Step();
    const Vec2 left = PointOf(sliderObject, {0.2f, 0.5f});
    auto frame = [&](int i) {
        Move({left.x + static_cast<float>(i % 4) * 60, left.y});
        Step();
        ui_->BuildDrawList(engine_, {1280, 720});
    };
    Down(left);
    for (int i = 0; i < 30; ++i)
        frame(i); // warm up: glyphs rasterised, lists at their working size

    std::size_t made;
    {
        testing_core::AllocationCount count;
        for (int i = 0; i < 100; ++i)
            frame(i);
        made = count.Stop();
    }
    EXPECT_EQ(made, 0u);
    // The frames did their work: the slider followed the finger and the UI was drawn.
    EXPECT_TRUE(slider->IsPressed());
    EXPECT_GT(last, 0);
    EXPECT_GT(ui_->BuildDrawList(engine_, {1280, 720})->Vertices.size(), 30u * 4 * 8);
    EXPECT_EQ(clicks, 0);
}

} // namespace
} // namespace engine::testing_ui
