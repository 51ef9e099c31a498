// The energy popup: a full refill for RefillPrice diamonds, or a rewarded video for two points. With too
// few diamonds the refill opens the store popup instead.
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"
#include "game/economy/DiamondManager.h"
#include "game/economy/EnergyManager.h"

namespace game {

class EnergyBuyPopupController : public engine::Behaviour {
public:
    static constexpr int RefillPrice = 100; // diamonds

    engine::Template StorePopup;             // content: the store popup, opened when diamonds are short
    engine::Ref<engine::Text> EnergyText;    // content, optional: "energy / maximum", in points
    engine::Ref<EnergyManager> EnergyMngr;   // taken from the services object at start
    engine::Ref<DiamondManager> DiamondMngr; // taken from the services object at start

    // Takes both managers from the services object and follows the energy in EnergyText.
    void OnStart() override;
    // Closes the popup while the back key is held down.
    void OnUpdate() override;

    // Below RefillPrice diamonds: opens StorePopup and closes, paying nothing. At full energy: nothing.
    // Otherwise pays RefillPrice, fills the energy to the maximum (one change) and closes; a second press
    // finds the energy full.
    void BuyEnergyClicked();
    // Asks for the energy video (nothing once the popup is closing). The popup stays open and the reward, if
    // earned, comes through EnergyManager::AdsReward.
    void WatchVideoClicked();
    // Closes the popup (destroys its object).
    void DisposePopup();

private:
    void ShowEnergy(int energy);

    engine::ScopedConnection energy_; // on the energy's changes while the popup is open
};

} // namespace game
