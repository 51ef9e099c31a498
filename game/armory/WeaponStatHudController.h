// The weapons screen's stat panel: the six stats of the rifle shown, each as a slider with its value
// label, and the preview of an upgrade on offer (a longer bar behind the fill and a "+10" label).
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"
#include "game/armory/WeaponRecords.h"
#include "game/armory/WeaponsManager.h"

#include <string>

namespace game {

class WeaponStatHudController : public engine::Behaviour {
public:
    // The bars' full length in the sliders' fill areas, canvas units, and the upgrade bar's height.
    static constexpr float BarLength = 190;
    static constexpr float BarHeight = 6;

    // content: one slider per stat, in the stat's own unit; their ranges are the layout's.
    engine::Ref<engine::Slider> DamageSlider, RangeSlider, StabilitySlider, MaxZoomSlider, ClipSizeSlider,
        ReloadSlider;
    engine::Ref<engine::Text> Name; // content: the rifle's name
    // start: per slider its "Fill Area/Upgrade" bar (canvas units), and its parent's "Value" and
    // "UpgradeValue" texts (the stat now and the gain of the level on offer).
    engine::Ref<engine::RectTransform> DamageUpgrade, RangeUpgrade, StabilityUpgrade, MaxZoomUpgrade,
        ClipSizeUpgrade, ReloadUpgrade;
    engine::Ref<engine::Text> DamageText, RangeText, StabilityText, MaxZoomText, ClipSizeText, ReloadText;
    engine::Ref<engine::Text> DamageUpgradeText, RangeUpgradeText, StabilityUpgradeText, MaxZoomUpgradeText,
        ClipSizeUpgradeText, ReloadUpgradeText;
    engine::Ref<WeaponsManager> WeaponMngr; // start: from the services object
    const Weapon* ShownWeapon = nullptr;    // state: the rifle shown; owned by WeaponMngr

    // Finds the widgets, shows the selected rifle (ResetWeaponData).
    void OnStart() override;

    // Shows the rifle of that name (nothing shown changes for an unknown name).
    void UpdateWeaponData(const std::string& name);
    // Sliders and value labels at the shown rifle's stats; upgrade labels empty, upgrade bars 0 by 6.
    void ResetWeaponData();
    // Previews an upgrade of the shown rifle: bars to stat + delta, "+delta" labels (reload: the slider
    // moves to the shorter time, the bar keeps the old length, the label reads "-0.5s").
    void ShowUpgradeInfo(const WeaponUpgrade& upgrade);
    // The bar length for newValue; with isPositive false the slider moves to newValue and the length is
    // that of the value it had.
    float CalculateUpgradeSize(engine::Slider& slider, float newValue, bool isPositive);

    // The numbers as the panel writes them: integers in decimal, times with up to 7 significant digits
    // and no trailing zeros (3.5, 2).
    static std::string FormatInt(int value);
    static std::string FormatTime(float seconds);

private:
    void FindWidgets();
    bool found_ = false;
};

} // namespace game
