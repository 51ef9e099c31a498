/*
 * Polls the input once per update, condenses it into a Request and hands that to the play screen.
 * Read is static and works from its arguments alone; when its gate is closed it returns a default
 * Request, so OnUpdate then moves no slider and calls neither action. Fire and Pause are virtual,
 * so a subclass can redirect an action without touching the input.
 */
#include "game/gameplay/DesktopControls.h"

namespace game {

DesktopControls::Request DesktopControls::Read(const engine::InputState& input, bool gameStarted,
                                               bool bulletCamActive, PlayScreenController::Outcome settled) {
    Request r;
    if (!gameStarted || bulletCamActive || settled != PlayScreenController::Outcome::None) return r;
    r.Fire = input.GetKeyDown(engine::Key::Space);
    r.Pause = input.GetKeyDown(engine::Key::Back);
    r.ZoomNotches = input.ScrollDelta();
    return r;
}

void DesktopControls::OnStart() {
    if (!PlayScreen) PlayScreen = Object()->GetComponent<PlayScreenController>();
    if (!PlayScreen)
        if (engine::GameObject* o = engine::FindWithTag(PlayScreenControllerTag))
            PlayScreen = o->GetComponent<PlayScreenController>();
}

void DesktopControls::OnUpdate() {
    PlayScreenController* screen = PlayScreen.Get();
    if (!screen) return;
    const Request r =
        Read(engine::Input(), screen->IsGameStarted, screen->BulletCamActive, screen->Settled());
    if (r.ZoomNotches != 0) {
        // Two notches up on a slider at 1 ask for 1 + 0.5 * 2 = 2.
        engine::Slider* slider = ZoomSlider ? ZoomSlider.Get() : screen->ZoomSlider.Get();
        // Through SetValue, clamped to the slider's range, so that its change event updates the zoom.
        if (slider) slider->SetValue(slider->Value() + ZoomPerNotch * r.ZoomNotches);
    }
    if (r.Fire) Fire();
    if (r.Pause) Pause();
}

void DesktopControls::Fire() {
    if (PlayScreenController* screen = PlayScreen.Get()) screen->AttemptShoot();
}

void DesktopControls::Pause() {
    if (PlayScreenController* screen = PlayScreen.Get()) screen->PauseMenu();
}

} // namespace game
