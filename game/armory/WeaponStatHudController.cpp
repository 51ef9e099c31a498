/*
 * Draws the shown rifle's stats and, on top of them, the effect of an upgrade on offer.
 * UpdateWeaponData picks the rifle and ResetWeaponData draws it without a preview; ShowUpgradeInfo
 * starts from that plain state each time and adds the preview bars and gain labels. The widgets
 * are looked up once, from the sliders that the content assigns. ShownWeapon is only a pointer
 * into the manager's rifles, so their current levels are seen at each redraw.
 */
#include "game/armory/WeaponStatHudController.h"

#include "engine/core/Log.h"
#include "game/flow/Tags.h"

#include <cstdio>

namespace game {

using namespace engine;

namespace {

// Pointers to the controller's own Ref fields, so that one loop can fill in the widgets of all six
// stats.
struct StatRow {
    Ref<engine::Slider>* Bar0;
    Ref<RectTransform>* Bar;
    Ref<Text>* Value;
    Ref<Text>* Preview;
};

void SetText(const Ref<Text>& label, std::string text) {
    if (Text* t = label.Get()) t->SetText(std::move(text));
}

void SetBar(const Ref<RectTransform>& bar, float width) {
    if (RectTransform* r = bar.Get()) r->SizeDelta = {width, WeaponStatHudController::BarHeight};
}

float MaxOf(const Ref<Slider>& slider) {
    const Slider* s = slider.Get();
    return s ? s->MaxValue : 0;
}

// Scales a stat to canvas units: 50 on a slider with maximum 100 gives 50 / 100 * 190 = 95. A
// maximum of 0, which MaxOf also returns for a missing slider, gives 0 instead of a division by
// zero.
float Length(float value, float maximum) {
    return maximum != 0 ? value / maximum * WeaponStatHudController::BarLength : 0;
}

} // namespace

std::string WeaponStatHudController::FormatInt(int value) {
    return std::to_string(value);
}

std::string WeaponStatHudController::FormatTime(float seconds) {
    char buf[32];
    // Seven significant digits hide the noise of single precision: 2.7f is about 2.70000005 as a
    // double, yet prints as 2.7.
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(seconds));
    return buf;
}

void WeaponStatHudController::FindWidgets() {
    const StatRow rows[] = {
        {&DamageSlider, &DamageUpgrade, &DamageText, &DamageUpgradeText},
        {&RangeSlider, &RangeUpgrade, &RangeText, &RangeUpgradeText},
        {&StabilitySlider, &StabilityUpgrade, &StabilityText, &StabilityUpgradeText},
        {&MaxZoomSlider, &MaxZoomUpgrade, &MaxZoomText, &MaxZoomUpgradeText},
        {&ClipSizeSlider, &ClipSizeUpgrade, &ClipSizeText, &ClipSizeUpgradeText},
        {&ReloadSlider, &ReloadUpgrade, &ReloadText, &ReloadUpgradeText},
    };
    for (const StatRow& row : rows) {
        engine::Slider* s = row.Bar0->Get();
        if (!s) {
            Log::Warning("WeaponStatHudController", "The stat panel misses one of its sliders");
            // The other stats still get their widgets; the fields of this row stay unset and are
            // skipped when drawing.
            continue;
        }
        GameObject* o = s->Object();
        if (GameObject* bar = o->Find("Fill Area/Upgrade")) *row.Bar = bar->GetComponent<RectTransform>();
        if (GameObject* parent = o->Parent()) {
            if (GameObject* v = parent->Find("Value")) *row.Value = v->GetComponent<Text>();
            if (GameObject* u = parent->Find("UpgradeValue")) *row.Preview = u->GetComponent<Text>();
        }
    }
    // Set even when a widget was missing, so ResetWeaponData does not search and warn again at
    // every redraw.
    found_ = true;
}

void WeaponStatHudController::OnStart() {
    if (GameObject* services = FindWithTag(ServicesTag)) WeaponMngr = services->GetComponent<WeaponsManager>();
    FindWidgets();
    if (WeaponsManager* m = WeaponMngr.Get(); m && m->SelectedWeapon) UpdateWeaponData(m->SelectedWeapon->Name);
    else ResetWeaponData();
}

void WeaponStatHudController::UpdateWeaponData(const std::string& name) {
    WeaponsManager* m = WeaponMngr.Get();
    const Weapon* w = m ? m->GetWeaponWithName(name) : nullptr;
    if (!w) {
        Log::Warning("WeaponStatHudController", "The stat panel has no rifle named \"" + name + "\" to show");
        return;
    }
    // Must be set before the redraw, which reads the rifle from ShownWeapon and not from a
    // parameter.
    ShownWeapon = w;
    SetText(Name, w->Name);
    ResetWeaponData();
}

void WeaponStatHudController::ResetWeaponData() {
    // Covers a call from another script that arrives before OnStart has run.
    if (!found_) FindWidgets();
    const Weapon* w = ShownWeapon;
    auto set = [](const Ref<Slider>& s, float v) {
        // Moves the slider without telling its listeners, as this is a redraw and not input from
        // the player.
        if (Slider* slider = s.Get()) slider->SetValueWithoutNotify(v);
    };
    // Without a rifle the sliders and values keep what they show; only the preview below is
    // cleared.
    if (w) {
        set(DamageSlider, static_cast<float>(w->Damage()));
        set(RangeSlider, static_cast<float>(w->Range()));
        set(StabilitySlider, static_cast<float>(w->Stability()));
        set(MaxZoomSlider, static_cast<float>(w->MaxZoom()));
        set(ClipSizeSlider, static_cast<float>(w->ClipSize()));
        set(ReloadSlider, w->ReloadTime());
        SetText(DamageText, FormatInt(w->Damage()));
        SetText(RangeText, FormatInt(w->Range()) + "ft");
        SetText(StabilityText, FormatInt(w->Stability()) + "%");
        SetText(MaxZoomText, FormatInt(w->MaxZoom()) + "x");
        SetText(ClipSizeText, FormatInt(w->ClipSize()));
        SetText(ReloadText, FormatTime(w->ReloadTime()) + "s");
    }
    for (const Ref<Text>* t : {&DamageUpgradeText, &RangeUpgradeText, &StabilityUpgradeText, &MaxZoomUpgradeText,
                                &ClipSizeUpgradeText, &ReloadUpgradeText})
        SetText(*t, "");
    for (const Ref<RectTransform>* b :
         {&DamageUpgrade, &RangeUpgrade, &StabilityUpgrade, &MaxZoomUpgrade, &ClipSizeUpgrade, &ReloadUpgrade})
        SetBar(*b, 0);
}

void WeaponStatHudController::ShowUpgradeInfo(const WeaponUpgrade& upgrade) {
    // Removes the last preview and, above all, puts the reload slider back to the present time,
    // which CalculateUpgradeSize reads below.
    ResetWeaponData();
    const Weapon* w = ShownWeapon;
    if (!w) return;
    struct IntStat {
        int Value, Delta;
        const Ref<engine::Slider>& Track;
        const Ref<RectTransform>& Bar;
        const Ref<Text>& Preview;
        const char* Suffix;
    };
    const IntStat stats[] = {
        {w->Damage(), upgrade.Damage, DamageSlider, DamageUpgrade, DamageUpgradeText, ""},
        {w->Range(), upgrade.Range, RangeSlider, RangeUpgrade, RangeUpgradeText, "ft"},
        {w->Stability(), upgrade.Stability, StabilitySlider, StabilityUpgrade, StabilityUpgradeText, "%"},
        {w->MaxZoom(), upgrade.MaxZoom, MaxZoomSlider, MaxZoomUpgrade, MaxZoomUpgradeText, "x"},
        {w->ClipSize(), upgrade.ClipSize, ClipSizeSlider, ClipSizeUpgrade, ClipSizeUpgradeText, ""},
    };
    for (const IntStat& s : stats) {
        // The bar ends at the new total: damage 40 with a gain of 10 on a slider up to 100 gives
        // 95 units, behind a fill that still stands at 40.
        SetBar(s.Bar, Length(static_cast<float>(s.Value + s.Delta), MaxOf(s.Track)));
        // A loss or no change gets no label, though the bar still follows the sum.
        if (s.Delta >= 1) SetText(s.Preview, "+" + FormatInt(s.Delta) + s.Suffix);
    }
    if (Slider* reload = ReloadSlider.Get())
        SetBar(ReloadUpgrade, CalculateUpgradeSize(*reload, w->ReloadTime() + upgrade.ReloadTime, false));
    // The sign is written by hand and the value negated, so -0.5 reads "-0.5s"; a longer reload
    // leaves the label empty.
    if (upgrade.ReloadTime < 0) SetText(ReloadUpgradeText, "-" + FormatTime(-upgrade.ReloadTime) + "s");
}

float WeaponStatHudController::CalculateUpgradeSize(Slider& slider, float newValue, bool isPositive) {
    if (isPositive) return Length(newValue, slider.MaxValue);
    // Read before the slider moves, or the old time would be lost. From 3.5 to 3 seconds on a
    // slider up to 5, the slider goes to 3 and the bar gets 3.5 / 5 * 190 = 133 units.
    const float old = slider.Value();
    slider.SetValueWithoutNotify(newValue);
    return Length(old, slider.MaxValue);
}

} // namespace game
