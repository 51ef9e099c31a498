// The settings popup: sliders for the music volume, the effects volume and the blood setting, whose handle
// colours show the state (teal on, white off). It destroys itself when closed or on the back key.
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"

#include <functional>

namespace game {

class SettingsPopupController : public engine::Behaviour {
public:
    // Handle colours: "on" is the game's teal, "off" white.
    static constexpr engine::Vec4 OnColor{38 / 255.0f, 157 / 255.0f, 149 / 255.0f, 1};
    static constexpr engine::Vec4 OffColor{1, 1, 1, 1};

    // Called after the close button has closed a popup (not after the back key): the interstitial ads
    // show a web ad there. Empty until they are wired.
    static inline std::function<void()> ShowWebAds;

    // The objects that carry the three sliders: set by content.
    engine::Ref<engine::GameObject> MusicVolumeObject;
    engine::Ref<engine::GameObject> SoundVolumeObject;
    engine::Ref<engine::GameObject> BloodObject;
    // Taken from those objects at creation; values 0..1 (music, sound) and 0 or 1 (blood).
    engine::Ref<engine::Slider> MusicSlider;
    engine::Ref<engine::Slider> SoundSlider;
    engine::Ref<engine::Slider> BloodSlider;
    // The images of the three slider handles, tinted OnColor or OffColor: set by content.
    engine::Ref<engine::Image> musichendle;
    engine::Ref<engine::Image> soundhendle;
    engine::Ref<engine::Image> bloodhendle;

    // Creation: the three sliders from their objects.
    void OnCreate() override;
    // Start: the volume sliders show the volumes of SoundManager::Instance.
    void OnStart() override;
    // Every frame: the volume handles are teal at exactly 1 and white otherwise; the back key's release
    // closes the popup.
    void OnUpdate() override;

    // Bound to the sliders' value-changed events: the volume becomes the slider's value (and is stored).
    void MusicVolumeChanged();
    void SoundVolumeChanged();
    // Blood is shown exactly when the blood slider is at 1; the blood handle then flips between white and
    // teal (any other colour stays).
    void BloodChanged();
    // Bound to the close button: closes the popup, then ShowWebAds.
    void DisposePopup();

    // True when the two colours are the same 8-bit colour.
    static bool SameColor(engine::Vec4 a, engine::Vec4 b);
};

} // namespace game
