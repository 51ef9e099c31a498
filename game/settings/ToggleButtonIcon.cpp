/*
 * Chooses the icon by rereading the toggle, so the start and every later change share one path
 * through SetIcon. If the toggle or the image is missing, nothing is drawn differently.
 */
#include "game/settings/ToggleButtonIcon.h"

namespace game {

using namespace engine;

void ToggleButtonIcon::OnStart() {
    toggleButton = Object()->GetComponent<Toggle>();
    if (Toggle* toggle = toggleButton.Get())
        change_ = toggle->OnValueChanged.GetSink().Connect(this, &ToggleButtonIcon::Click);
    SetIcon();
}

void ToggleButtonIcon::Click(bool /*newValue*/) {
    SetIcon();
}

void ToggleButtonIcon::SetIcon() {
    Toggle* toggle = toggleButton.Get();
    Image* image = Object()->GetComponent<Image>();
    if (!toggle || !image) return;
    image->Picture = toggle->IsOn() ? onIcon : offIcon;
}

} // namespace game
