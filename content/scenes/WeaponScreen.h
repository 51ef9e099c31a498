// The weapons screen ("WeaponScreen"): the selected rifle turning on a lit stage, the stat panel, the
// bottom menu, the upgrade panel and the rifle list; and its templates (the rifles' models and the
// damage alert popup the mission screen opens).
#pragma once

#include "engine/core/Engine.h"

#include <string>
#include <vector>

namespace content {

inline constexpr const char* DamageAlertPopupPath = "Popups/DamageAlertPopup";

// The scene's slider ranges: the largest fully upgraded stats of the catalogue, with room to spare.
struct StatRange {
    const char* Stat;
    float Max;
};
const std::vector<StatRange>& WeaponStatRanges();

// Registers "WeaponScreenWeapons/" + Name for every catalogue rifle, and DamageAlertPopupPath.
void RegisterWeaponScreenTemplates(engine::Engine& engine);

void BuildWeaponScreen(engine::Engine& engine);

} // namespace content
