/*
 * Carries values between three sliders and the settings behind them. At start the sound manager's
 * volumes move into the sliders; afterwards the change handlers move slider values back out. The
 * volume handles are recoloured from their sliders every frame, whereas the blood handle is
 * recoloured only when its change handler runs, from the colour it had before.
 */
#include "game/settings/SettingsPopupController.h"

#include "engine/input/Input.h"
#include "game/settings/SettingsManager.h"
#include "game/settings/SoundManager.h"

#include <cmath>

namespace game {

using namespace engine;

namespace {

Slider* SliderOn(const Ref<GameObject>& object) {
    GameObject* o = object.Get();
    return o ? o->GetComponentInChildren<Slider>(true) : nullptr;
}

void ShowState(const Ref<Image>& handle, const Ref<Slider>& slider) {
    Image* image = handle.Get();
    const Slider* s = slider.Get();
    if (!image || !s) return;
    // The comparison is exact: a volume of 0.99 still gets OffColor.
    image->Color = s->Value() == 1.0f ? SettingsPopupController::OnColor : SettingsPopupController::OffColor;
}

} // namespace

// Rounds each channel, alpha included, to a whole step of 255 before comparing, so float noise
// does not count: 0.6157 and 157 / 255 both round to 157.
bool SettingsPopupController::SameColor(Vec4 a, Vec4 b) {
    for (int i = 0; i < 4; ++i)
        if (std::lround(a[i] * 255.0f) != std::lround(b[i] * 255.0f)) return false;
    return true;
}

void SettingsPopupController::OnCreate() {
    MusicSlider = SliderOn(MusicVolumeObject);
    SoundSlider = SliderOn(SoundVolumeObject);
    BloodSlider = SliderOn(BloodObject);
}

void SettingsPopupController::OnStart() {
    SoundManager* sound = SoundManager::Instance.Get();
    if (!sound) return;
    if (Slider* music = MusicSlider.Get()) music->SetValue(sound->MusicVolume());
    if (Slider* other = SoundSlider.Get()) other->SetValue(sound->OtherVolume());
}

void SettingsPopupController::OnUpdate() {
    ShowState(soundhendle, SoundSlider);
    ShowState(musichendle, MusicSlider);
    if (engine::Input().GetKeyUp(Key::Back)) Destroy(Object());
}

void SettingsPopupController::MusicVolumeChanged() {
    SoundManager* sound = SoundManager::Instance.Get();
    if (sound && MusicSlider) sound->SetMusicVolume(MusicSlider->Value());
}

void SettingsPopupController::SoundVolumeChanged() {
    SoundManager* sound = SoundManager::Instance.Get();
    if (sound && SoundSlider) sound->SetOtherVolume(SoundSlider->Value());
}

void SettingsPopupController::BloodChanged() {
    if (BloodSlider) SettingsManager::SetBloodStatus(BloodSlider->Value() == 1.0f);
    Image* handle = bloodhendle.Get();
    if (!handle) return;
    // The two tests must stay one else-if chain: a separate second test would turn a handle that
    // has just become teal straight back to white.
    if (SameColor(handle->Color, OffColor))
        handle->Color = OnColor;
    else if (SameColor(handle->Color, OnColor))
        handle->Color = OffColor;
}

void SettingsPopupController::DisposePopup() {
    Destroy(Object());
    // Calling an empty std::function throws, hence the test.
    if (ShowWebAds) ShowWebAds();
}

} // namespace game
