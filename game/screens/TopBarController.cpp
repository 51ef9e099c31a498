/*
 * Mirrors the three balances into the bar's widgets and turns a double back press into the exit
 * popup. OnStart draws the current values itself and then connects the handlers, which redraw on
 * later changes. The back press is a small counter shared by OnUpdate and a delayed call that sets
 * it back to zero.
 */
#include "game/screens/TopBarController.h"

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "game/flow/MenuAds.h"
#include "game/screens/PayExit.h"

#include <string>

namespace game {

using namespace engine;

namespace {
// Invoke, IsInvoking and CancelInvoke find the delayed call by this name, so all three must use
// the same one.
constexpr const char* DisableDoubleClickCall = "disableDoubleClick";
} // namespace

void TopBarController::OnCreate() {
    Instance = this;
}

void TopBarController::OnStart() {
    if (GameObject* popup = Exitpopup.Get()) popup->SetActive(false);
    if (GameObject* services = FindWithTag(ServicesTag)) {
        ScreenMngr = services->GetComponent<ScreenManager>();
        CoinMngr = services->GetComponent<CoinManager>();
        EnergyMngr = services->GetComponent<EnergyManager>();
        DiamondMngr = services->GetComponent<DiamondManager>();
    }
    if (CoinManager* coins = CoinMngr.Get()) {
        // Shown by hand first, because the event reports later changes and the text would
        // otherwise keep its built-in content until then.
        CoinChanged(coins->Coin());
        coin_ = coins->CoinChanged().Connect(this, &TopBarController::CoinChanged);
    } else {
        Log::Error("TopBarController", "no coin manager on the services object");
    }
    if (DiamondManager* diamonds = DiamondMngr.Get()) {
        DiamondChanged(diamonds->Diamond());
        diamond_ = diamonds->DiamondChanged().Connect(this, &TopBarController::DiamondChanged);
    } else {
        Log::Error("TopBarController", "no diamond manager on the services object");
    }
    if (EnergyManager* energy = EnergyMngr.Get()) {
        if (Slider* slider = Energy.Get()) {
            // The range is set before EnergyChanged writes the value, so the slider has its real
            // maximum by then.
            slider->MinValue = 0;
            slider->MaxValue = static_cast<float>(energy->MaxEnergy);
        }
        EnergyChanged(energy->Energy());
        energy_ = energy->EnergyChanged().Connect(this, &TopBarController::EnergyChanged);
    } else {
        Log::Error("TopBarController", "no energy manager on the services object");
    }
}

void TopBarController::OnUpdate() {
    if (Input().GetKeyUp(Key::Back)) {
        ++exitCount;
        // The window runs from the first release and is not restarted by the second. Releases at 0
        // and 0.4 seconds make a pair; at 0 and 0.6 the count was reset at 0.5, so the second
        // begins a new one.
        if (!IsInvoking(DisableDoubleClickCall))
            Invoke(DisableDoubleClickCall, DoubleClickWindow, &TopBarController::disableDoubleClick);
    }
    if (exitCount == 2) {
        // A reset left pending would fire during the next pair and cut its window short.
        CancelInvoke(DisableDoubleClickCall);
        ShowExitPopup();
        exitCount = 0;
    }
}

void TopBarController::OpenEnergyBuyPopup() {
    if (EnergyManager* energy = EnergyMngr.Get(); energy && energy->Energy() < energy->MaxEnergy)
        Instantiate(EnergyPopup);
    MenuAds::RequestInterstitial();
}

void TopBarController::OpenStorePopup() {
    Instantiate(StorePopup);
}

void TopBarController::CoinChanged(int coin) {
    if (Text* text = CoinText.Get()) text->SetText(std::to_string(coin));
}

void TopBarController::DiamondChanged(int diamond) {
    if (Text* text = DiamondText.Get()) text->SetText(std::to_string(diamond));
}

void TopBarController::EnergyChanged(int energy) {
    if (Slider* slider = Energy.Get()) slider->SetValue(static_cast<float>(energy));
    if (Text* text = EnergyText.Get()) {
        const int max = EnergyMngr ? EnergyMngr->MaxEnergy : 0;
        text->SetText(std::to_string(energy) + "/" + std::to_string(max));
    }
}

void TopBarController::disableDoubleClick() {
    exitCount = 0;
}

void TopBarController::ShowExitPopup() {
    GameObject* popup = Exitpopup.Get();
    if (!popup) return;
    // PayExit::Show also notes the frame, without which its OnUpdate could take this same back
    // release as a request to hide the popup.
    if (auto* pay = popup->GetComponent<PayExit>())
        pay->Show();
    else
        popup->SetActive(true);
}

} // namespace game
