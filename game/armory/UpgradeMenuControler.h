// The weapons screen's upgrade panel: one button per part of the selected rifle, usable while the part
// has a next level; a part's button previews that level and offers it for its price in coins.
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"
#include "game/armory/WeaponStatHudController.h"
#include "game/armory/WeaponsManager.h"
#include "game/common/Enums.h"
#include "game/economy/CoinManager.h"

namespace game {

class WeaponsScreenController;

class UpgradeMenuControler : public engine::Behaviour {
public:
    // content: the six parts' buttons.
    engine::Ref<engine::Button> MuzzleBtn, AmmoBtn, GripBtn, ScopeBtn, BodyBtn, ClipBtn;
    engine::Ref<engine::Button> BuyBtn;                          // content: buys SelectedUpgrade
    engine::Ref<WeaponStatHudController> StatController;         // content: previews the level on offer
    engine::Ref<WeaponsScreenController> WeaponScreenController; // content: the screen it sits on
    engine::Template StorePopup;                                 // content: opened when the money is short
    const WeaponUpgrade* SelectedUpgrade = nullptr; // state: the level on offer; owned by the manager
    engine::Ref<WeaponsManager> WeaponsMngr;        // start: from the services object
    engine::Ref<CoinManager> CoinMngr;              // start: from the services object

    // Looks the managers up and runs CheckAvailableUpdates.
    void OnStart() override;

    // Each part's button is interactable exactly when the selected rifle has the part's next level.
    void CheckAvailableUpdates();
    // Offers the part's next level: the stat preview, BuyBtn with its price, the camera at the part.
    // A part without a next level shows nothing.
    void ShowUpgradeInfo(Enums::Upgrade part);
    // Pays the level on offer in coins and records it; when coins are short, opens the store popup.
    void BuyUpgrade();

    // The button of a part.
    engine::Button* ButtonOf(Enums::Upgrade part) const;
    // Raised after CheckAvailableUpdates, for the labels that show the parts' levels.
    engine::Sink<> LevelsChanged() { return levelsChanged_.GetSink(); }

private:
    engine::Event<> levelsChanged_;
};

} // namespace game
