// The mission screen's scene: the menu camera, the canvas (tagged MainCanvas) with the map layer, the
// city pager and back button over the map, the mission's details and controls, the top bar, and the
// MissionScreenController wired to them.
#pragma once

namespace engine {
class Engine;
}

namespace content {

// The template the damage warning opens (the weapons screen's popup).
inline constexpr const char* DamageAlertPopupPath = "Popups/DamageAlertPopup";

void BuildMissionScreen(engine::Engine& e);

} // namespace content
