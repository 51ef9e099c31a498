/*
 * Leaves for the weapons screen or destroys the popup's own object, on request or when the back
 * key is let go.
 */
#include "game/armory/DamageAlertPopupScript.h"

#include "engine/input/Input.h"
#include "game/flow/SceneNames.h"

namespace game {

using namespace engine;

void DamageAlertPopupScript::GoToArsenal() {
    Scenes::Load(SceneNames::WeaponScreen);
}

void DamageAlertPopupScript::DisposePopup() {
    Destroy(Object());
}

void DamageAlertPopupScript::OnUpdate() {
    if (Input().GetKeyUp(Key::Back)) DisposePopup();
}

} // namespace game
