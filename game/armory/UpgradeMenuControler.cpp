/*
 * Sells the next level of one part of the selected rifle. ShowUpgradeInfo puts a level on offer by
 * storing it in SelectedUpgrade, and BuyUpgrade later charges for exactly that stored level, so
 * the preview has to come first. The rifle is read from the manager's SelectedWeapon on each call
 * and not kept here. After a sale the stat panel, the part buttons and the listeners of
 * LevelsChanged are brought up to date.
 */
#include "game/armory/UpgradeMenuControler.h"

#include "engine/core/Log.h"
#include "game/armory/ArmoryRules.h"
#include "game/armory/WeaponsScreenController.h"
#include "game/common/Prefs.h"
#include "game/flow/Tags.h"

namespace game {

using namespace engine;

namespace {

// A missing button is skipped, and SetActive is called only when the state really changes.
void Show(const Ref<Button>& b, bool shown) {
    if (Button* button = b.Get(); button && button->Object()->ActiveSelf() != shown) button->Object()->SetActive(shown);
}

} // namespace

void UpgradeMenuControler::OnStart() {
    if (GameObject* services = FindWithTag(ServicesTag)) {
        WeaponsMngr = services->GetComponent<WeaponsManager>();
        CoinMngr = services->GetComponent<CoinManager>();
    }
    CheckAvailableUpdates();
}

Button* UpgradeMenuControler::ButtonOf(Enums::Upgrade part) const {
    switch (part) {
    case Enums::Upgrade::Muzzle:
        return MuzzleBtn.Get();
    case Enums::Upgrade::Ammo:
        return AmmoBtn.Get();
    case Enums::Upgrade::Body:
        return BodyBtn.Get();
    case Enums::Upgrade::Grip:
        return GripBtn.Get();
    case Enums::Upgrade::Scope:
        return ScopeBtn.Get();
    case Enums::Upgrade::Clip:
        return ClipBtn.Get();
    }
    // Reached only for a value outside the six parts; callers test for null, which also covers an
    // unassigned button.
    return nullptr;
}

void UpgradeMenuControler::CheckAvailableUpdates() {
    const WeaponsManager* m = WeaponsMngr.Get();
    // With no manager or no selected rifle, w is null and every part button turns unusable.
    const Weapon* w = m ? m->SelectedWeapon : nullptr;
    for (Enums::Upgrade part : {Enums::Upgrade::Muzzle, Enums::Upgrade::Ammo, Enums::Upgrade::Grip,
                                Enums::Upgrade::Scope, Enums::Upgrade::Body, Enums::Upgrade::Clip})
        if (Button* b = ButtonOf(part)) b->Interactable = w && CanUpgrade(*w, part);
    levelsChanged_.Raise();
}

void UpgradeMenuControler::ShowUpgradeInfo(Enums::Upgrade part) {
    const WeaponsManager* m = WeaponsMngr.Get();
    const Weapon* w = m ? m->SelectedWeapon : nullptr;
    const WeaponUpgrade* next = w ? NextUpgrade(*w, part) : nullptr;
    // Leaves before anything is touched, so an offer made earlier for another part stays as it
    // was.
    if (!next) return;
    SelectedUpgrade = next;
    if (WeaponStatHudController* stats = StatController.Get()) stats->ShowUpgradeInfo(*next);
    if (Button* buy = BuyBtn.Get())
        if (GameObject* label = buy->Object()->Find("Text"))
            if (auto* t = label->GetComponent<Text>()) t->SetText(std::to_string(next->Price));
    Show(BuyBtn, true);
    if (WeaponsScreenController* screen = WeaponScreenController.Get()) screen->SetCameraTarget(part);
}

void UpgradeMenuControler::BuyUpgrade() {
    WeaponsManager* m = WeaponsMngr.Get();
    CoinManager* coins = CoinMngr.Get();
    if (!SelectedUpgrade || !m || !coins || !m->SelectedWeapon) {
        Log::Warning("UpgradeMenuControler",
                     "The upgrade panel cannot sell: no level on offer, or a manager is missing");
        return;
    }
    // The rule only computes the outcome; coins change further down, once Allowed is known.
    const Purchase p = UpgradePurchase(*SelectedUpgrade, coins->Coin());
    if (!p.Allowed) {
        Instantiate(StorePopup);
        return;
    }
    {
        // The price and the part's new level are one change.
        KeyValueStore::Scope purchase(Prefs());
        coins->SetCoin(p.BalanceAfter);
        m->UpgradePurchased(*SelectedUpgrade);
    }
    // Bought: the level is no longer on offer, so a press that reaches here again charges nothing.
    SelectedUpgrade = nullptr;
    // The rifle computes its stats on every read, so this redraw already includes the level just
    // recorded and clears the preview.
    if (WeaponStatHudController* stats = StatController.Get()) stats->ResetWeaponData();
    CheckAvailableUpdates();
    Show(BuyBtn, false);
}

} // namespace game
