// The mission screen's scene: the menu camera, the canvas (tagged MainCanvas) with the map layer, the
// city pager and back button over the map, the mission's details and controls, the top bar, and the
// MissionScreenController wired to them.
#pragma once

#include "content/scenes/WeaponScreen.h" // DamageAlertPopupPath: the damage warning is the weapons screen's popup

namespace engine {
class Engine;
}

namespace content {

void BuildMissionScreen(engine::Engine& e);

} // namespace content
