// The weapons screen's rifle list: a tap on an entry shows that rifle, and the buy or select button
// as its state allows; buying pays from the wallet by the armory's rules.
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"
#include "game/armory/WeaponsManager.h"
#include "game/economy/CoinManager.h"
#include "game/economy/DiamondManager.h"

#include <string>

namespace game {

class WeaponsScreenController;

class WeaponListController : public engine::Behaviour {
public:
    engine::Ref<engine::Button> BuyBtn, SelectBtn; // content: buy the tapped rifle, make it the one used
    engine::Ref<WeaponsScreenController> WeaponScrnCtrl; // content: the screen it sits on
    engine::Template StorePopup;                         // content: opened when the money is short
    const Weapon* selected = nullptr;                    // state: the rifle last tapped; owned by the manager
    engine::Ref<WeaponsManager> WeaponsMngr;             // start: from the services object
    engine::Ref<CoinManager> CoinMngr;                   // start: from the services object
    engine::Ref<DiamondManager> DiamondMngr;             // start: from the services object

    void OnStart() override;

    // A rifle entry was tapped: its model and stats; owned and not selected: SelectBtn; not owned: BuyBtn
    // with the price. An unknown name hides both.
    void WeaponSelected(const std::string& name);
    // Pays the tapped rifle's price in its currency and records the purchase (which selects it); when
    // the balance is short, opens the store popup and changes nothing.
    void BuySelectedWeapon();
    // Selects the tapped rifle.
    void ChangeWeapon();

    // Raised after a purchase or a selection changed what the list's entries show.
    engine::Sink<> ListChanged() { return listChanged_.GetSink(); }

private:
    engine::Event<> listChanged_;
};

} // namespace game
