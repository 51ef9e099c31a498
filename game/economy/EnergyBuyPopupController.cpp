/*
 * Runs the energy popup on the two managers found at start. A purchase goes through their setters,
 * and the energy setter raises the event that redraws the label here. The video path only makes a
 * request and changes no balance itself.
 */
#include "game/economy/EnergyBuyPopupController.h"

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "game/common/Prefs.h"
#include "game/common/Sums.h"
#include "game/flow/MenuAds.h"
#include "game/flow/Tags.h"

#include <string>

namespace game {

void EnergyBuyPopupController::OnStart() {
    if (engine::GameObject* services = engine::FindWithTag(ServicesTag)) {
        EnergyMngr = services->GetComponent<EnergyManager>();
        DiamondMngr = services->GetComponent<DiamondManager>();
    }
    if (!EnergyMngr || !DiamondMngr) {
        engine::Log::Error("EnergyBuyPopupController", "no energy or diamond manager on the services object");
        return;
    }
    energy_ = EnergyMngr->EnergyChanged().Connect(this, &EnergyBuyPopupController::ShowEnergy);
    // The event is raised on changes only, so the current energy has to be drawn once by hand.
    ShowEnergy(EnergyMngr->Energy());
}

void EnergyBuyPopupController::OnUpdate() {
    if (engine::Input().GetKey(engine::Key::Back)) DisposePopup();
}

void EnergyBuyPopupController::BuyEnergyClicked() {
    EnergyManager* energy = EnergyMngr.Get();
    DiamondManager* diamonds = DiamondMngr.Get();
    if (!energy || !diamonds) return;
    // Checked before the full-energy test, so a player short of diamonds gets the store popup even
    // at full energy.
    if (diamonds->Diamond() < RefillPrice) {
        engine::Instantiate(StorePopup);
        DisposePopup();
        return;
    }
    // Leaves the popup open and takes no diamonds for a refill that would add nothing.
    if (energy->Energy() >= energy->MaxEnergy) return;
    {
        // The price and the refill are one change.
        engine::KeyValueStore::Scope refill(Prefs());
        // With 130 diamonds, 30 remain.
        diamonds->SetDiamond(SaturatingSub(diamonds->Diamond(), RefillPrice));
        energy->SetEnergy(energy->MaxEnergy);
    }
    DisposePopup();
}

void EnergyBuyPopupController::WatchVideoClicked() {
    // A video shown uses its ad up, so a later press finds none loaded; its reward pays once per entry
    // into the mission (EnergyManager::AdsReward).
    if (Object()->IsDestroying()) return;
    if (MenuAds::RequestEnergyVideo()) return;
    engine::Log::Info("EnergyBuyPopupController", "the game has no energy video");
}

void EnergyBuyPopupController::DisposePopup() {
    // Safe to reach again on later updates only through the engine's handling of destruction;
    // BuyEnergyClicked relies on the full energy instead.
    engine::Destroy(Object());
}

void EnergyBuyPopupController::ShowEnergy(int energy) {
    EnergyManager* manager = EnergyMngr.Get();
    if (engine::Text* text = EnergyText.Get(); text && manager)
        text->SetText(std::to_string(energy) + " / " + std::to_string(manager->MaxEnergy));
}

} // namespace game
