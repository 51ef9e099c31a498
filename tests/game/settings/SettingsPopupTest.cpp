/*
 * Opens the settings popup from its template and checks that its sliders, handles and close button
 * act on the sound manager, the blood flag and the preferences. A test calls MakeSoundManager
 * first and then Open, which instantiates the template and steps one frame so that the controller
 * starts. Moving a slider changes the volume and the stored value at once, while the colours of
 * the volume handles are read after a further frame.
 */
#include "content/popups/SettingsPopup.h"

#include "engine/input/Input.h"
#include "game/settings/SettingsPopupController.h"
#include "tests/game/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace game {
namespace {

using engine::Vec4;

constexpr Vec4 Teal{38 / 255.0f, 157 / 255.0f, 149 / 255.0f, 1};
constexpr Vec4 White{1, 1, 1, 1};

// Rounds each channel to a whole number from 0 to 255, so that colours compare without float noise
// and a failure prints readable numbers: Teal gives 38,157,149,255.
std::string Rgba(Vec4 c) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += (i ? "," : "") + std::to_string(static_cast<int>(std::lround(c[i] * 255)));
    return out;
}

class SettingsPopupTest : public testing_settings::SettingsTest {
protected:
    SettingsPopupTest() { content::RegisterSettingsTemplates(e); }
    // The hook is static and a test sets it to a lambda over its own local counter, so it is
    // cleared here.
    ~SettingsPopupTest() override { SettingsPopupController::ShowWebAds = nullptr; }

    // The popup from its template, started.
    SettingsPopupController* Open() {
        engine::GameObject* root = e.Instantiate(content::SettingsPopupPath);
        popup = root ? root->GetComponent<SettingsPopupController>() : nullptr;
        e.Step(1.0 / 60);
        return popup.Get();
    }

    // A Ref and not a plain pointer, since the close test asks it whether the popup is gone.
    engine::Ref<SettingsPopupController> popup;
};

TEST_F(SettingsPopupTest, TheVolumeSlidersStartAtTheVolumesAndEveryMoveIsStored) {
    e.Prefs().SetFloat("MusicVolume", 0.4f);
    e.Prefs().SetFloat("OtherVolume", 0.6f);
    MakeSoundManager();
    ASSERT_TRUE(Open());
    EXPECT_FLOAT_EQ(popup->MusicSlider->Value(), 0.4f);
    EXPECT_FLOAT_EQ(popup->SoundSlider->Value(), 0.6f);

    popup->MusicSlider->SetValue(0);
    EXPECT_FLOAT_EQ(e.Prefs().GetFloat("MusicVolume", -1), 0);
    EXPECT_FLOAT_EQ(sound->Theme->Volume(), 0);
    EXPECT_FLOAT_EQ(sound->City->Volume(), 0.6f);
    popup->SoundSlider->SetValue(0.1f);
    EXPECT_FLOAT_EQ(e.Prefs().GetFloat("OtherVolume", -1), 0.1f);
    EXPECT_FLOAT_EQ(sound->City->Volume(), 0.1f);
    EXPECT_FLOAT_EQ(sound->Shoot->Volume(), 0.1f);
    EXPECT_FLOAT_EQ(sound->Theme->Volume(), 0);
}

TEST_F(SettingsPopupTest, AVolumeHandleIsTealExactlyAtFullVolumeAndWhiteBelow) {
    MakeSoundManager();
    ASSERT_TRUE(Open());
    struct Case {
        float Music, Sound;
        Vec4 MusicHandle, SoundHandle;
    };
    // 0.99 is the near miss: teal needs the full 1, and each handle follows its own slider
    // whatever the other one does.
    const Case cases[] = {
        {1, 1, Teal, Teal}, {0.99f, 1, White, Teal}, {1, 0.99f, Teal, White}, {0, 0, White, White}};
    for (const Case& c : cases) {
        popup->MusicSlider->SetValue(c.Music);
        popup->SoundSlider->SetValue(c.Sound);
        e.Step(1.0 / 60);
        SCOPED_TRACE(std::to_string(c.Music) + " / " + std::to_string(c.Sound));
        EXPECT_EQ(Rgba(popup->musichendle->Color), Rgba(c.MusicHandle));
        EXPECT_EQ(Rgba(popup->soundhendle->Color), Rgba(c.SoundHandle));
    }
}

TEST_F(SettingsPopupTest, TheBloodSliderSetsTheBloodAndFlipsItsHandleOnEveryChange) {
    MakeSoundManager();
    ASSERT_TRUE(Open());
    engine::Slider& blood = *popup->BloodSlider;
    engine::Image& handle = *popup->bloodhendle;
    // The popup opens with blood shown: slider at 1, handle teal.
    EXPECT_FLOAT_EQ(blood.Value(), 1);
    EXPECT_EQ(Rgba(handle.Color), Rgba(Teal));

    struct Step {
        float Slider;
        bool Shown;
        Vec4 Handle;
    };
    // Each value differs from the one before it, beginning with the 1 checked above, so each
    // SetValue is a real change and flips the handle once.
    for (const Step& s : {Step{0, false, White}, Step{1, true, Teal}, Step{0, false, White}}) {
        blood.SetValue(s.Slider);
        EXPECT_EQ(SettingsManager::IS_BLOOD_ACTIVE, s.Shown);
        EXPECT_EQ(e.Prefs().GetInt("bloodactive", -1), s.Shown ? 1 : 0);
        EXPECT_EQ(Rgba(handle.Color), Rgba(s.Handle));
    }

    // The flip follows the change event, not the value; a colour that is neither state stays.
    struct Flip {
        Vec4 Before, After;
    };
    for (const Flip& f : {Flip{White, Teal}, Flip{Teal, White}, Flip{{1, 0, 0, 1}, {1, 0, 0, 1}}}) {
        handle.Color = f.Before;
        // Called without a slider move: white and teal swap, red is left alone, and the flag stays
        // where the slider puts it.
        popup->BloodChanged();
        EXPECT_EQ(Rgba(handle.Color), Rgba(f.After)) << Rgba(f.Before);
        EXPECT_FALSE(SettingsManager::IS_BLOOD_ACTIVE); // the slider still stands at 0
    }
}

TEST_F(SettingsPopupTest, TheCloseButtonAsksForAWebAdAndTheBackKeyDoesNot) {
    MakeSoundManager();
    int webAds = 0;
    SettingsPopupController::ShowWebAds = [&] { ++webAds; };

    ASSERT_TRUE(Open());
    e.Input().Queue({engine::RawInputEvent::Type::KeyDown, 0, {}, engine::Key::Back});
    // Down and up are queued for the same frame, and that one step closes the popup.
    e.Input().Queue({engine::RawInputEvent::Type::KeyUp, 0, {}, engine::Key::Back});
    e.Step(1.0 / 60);
    EXPECT_FALSE(popup);
    EXPECT_EQ(webAds, 0);

    ASSERT_TRUE(Open());
    engine::GameObject* close = popup->Object()->Find("Popup/Panel/CloseBtn");
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->GetComponent<engine::Button>()->Press());
    EXPECT_EQ(webAds, 1);
    e.Step(1.0 / 60);
    EXPECT_FALSE(popup);
}

} // namespace
} // namespace game
