// The settings popup drawn at 1280x720 over the main menu with its language list open, in each language.
// LONGSHOT_WRITE_SCREENSHOTS=1 writes the pictures as tests/content/popups/settings-*.png to look at.
#include "../../engine/render/RenderTestSupport.h"
#include "content/Scenes.h"
#include "content/popups/SettingsPopup.h"
#include "content/ui/Look.h"
#include "engine/app/Application.h"
#include "engine/ui/UiSystem.h"
#include "game/localisation/LanguageManager.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using namespace engine;
using engine::testing_render::Near;
using engine::testing_render::Rgb;
using engine::testing_render::ToRgb;

namespace content {
namespace {

class SettingsPopupOffscreenTest : public testing_render::OffscreenTest {
protected:
    static constexpr int W = 1280, H = 720;

    void SetUp() override {
        OpenWindow(W, H);
        if (!platform_) return;
        UiSystem* ui = engine_.AddSystem<UiSystem>();
        AttachRenderer();
        if (!renderer_) return;
        renderer_->SetUiSource([ui](Engine& e, Vec2 px) { return ui->BuildDrawList(e, px); });
        engine_.Input().SetScreenSize({W, H});
        Application::Reset();
        RegisterAll(engine_);
        engine_.LoadSceneNow(LoadingScene);
        engine_.Step(1.0 / 60.0); // the services object keeps itself from its start on
        engine_.LoadSceneNow(MainMenu);
        engine_.Step(1.0 / 60.0);
        popup_ = engine_.Instantiate(SettingsPopupPath);
        engine_.Step(1.0 / 60.0);
    }
    void TearDown() override {
        OffscreenTest::TearDown();
        Application::Reset();
    }

    Dropdown* List() const { return popup_->Find("Popup/Panel/LanguageDropdown")->GetComponent<Dropdown>(); }
    void Draw(const std::string& name) {
        engine_.Step(1.0 / 60.0);
        engine_.Step(1.0 / 60.0); // the second frame lays out the list the first one opened
        Capture(W, H, "tests/content/popups/settings-" + name + ".png");
    }
    Rgb Px(int x, int y) const {
        size_t i = (static_cast<size_t>(H - 1 - y) * W + static_cast<size_t>(x)) * 4;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
    }
    // The pixel near the right end of an object, clear of its text.
    Rgb RightEnd(GameObject* o) const {
        const UiRect& r = o->GetComponent<RectTransform>()->ScreenRect();
        return Px(static_cast<int>(r.X + r.Width - 6), static_cast<int>(r.Y + r.Height / 2));
    }
    // Pixels of a rectangle that are much lighter than the panel: the strokes of its text.
    int LightPixels(GameObject* o) const {
        const UiRect& r = o->GetComponent<RectTransform>()->ScreenRect();
        int light = 0;
        for (int x = static_cast<int>(r.X); x < r.X + r.Width; ++x)
            for (int y = static_cast<int>(r.Y); y < r.Y + r.Height; ++y)
                light += Px(x, y).R > 180;
        return light;
    }

    GameObject* popup_ = nullptr;
};

TEST_F(SettingsPopupOffscreenTest, TheLanguageListOpensUnderItsFieldWithTheActiveLanguageInTheAccent) {
    const char* names[] = {"en", "es", "ru"};
    for (int position = 0; position < 3; ++position) {
        SCOPED_TRACE(names[position]);
        List()->SetValue(position);
        List()->Show();
        Draw(names[position]);
        ASSERT_TRUE(game::LanguageManager::Instance);
        ASSERT_EQ(game::LanguageManager::Instance->GetIndexOfLanguage(), position);
        for (int row = 0; row < 3; ++row) {
            GameObject* item = engine_.FindByPath("LanguageDropdown List/Panel/Item " + std::to_string(row));
            ASSERT_NE(item, nullptr);
            const Rgb face = RightEnd(item);
            if (row == position)
                EXPECT_TRUE(
                    Near(face, ToRgb({ui::Palette::Teal.r, ui::Palette::Teal.g, ui::Palette::Teal.b}), 4))
                    << "row " << row << " is the active language: " << face;
            else
                EXPECT_TRUE(
                    Near(face, ToRgb({ui::Palette::Slate.r, ui::Palette::Slate.g, ui::Palette::Slate.b}), 4))
                    << "row " << row << ": " << face;
            EXPECT_GT(LightPixels(item->Find("Text")), 40) << "row " << row << " names its language";
        }
        // The list lies under its field, over the hint line; the field above keeps its caption.
        const UiRect field = List()->Rect()->ScreenRect();
        const UiRect first = engine_.FindByPath("LanguageDropdown List/Panel/Item 0")
                                 ->GetComponent<RectTransform>()
                                 ->ScreenRect();
        EXPECT_NEAR(first.Y + first.Height, field.Y, 1);
        EXPECT_GT(LightPixels(List()->CaptionText->Object()), 40);
        List()->Hide();
    }
}

} // namespace
} // namespace content
