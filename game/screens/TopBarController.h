// The top bar of the menu screens: shows the coins, the diamonds and the energy and follows their
// change events, opens the energy and store popups, and counts back-key releases: two within
// DoubleClickWindow seconds of the first open the exit popup.
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"
#include "game/economy/CoinManager.h"
#include "game/economy/DiamondManager.h"
#include "game/economy/EnergyManager.h"
#include "game/screens/Launch.h"

#include <cstdint>

namespace game {

class TopBarController : public engine::Behaviour {
public:
    // Seconds after the first release of a pair within which the second opens the exit popup.
    static constexpr float DoubleClickWindow = 0.5f;

    engine::Ref<engine::Text> DiamondText; // content: the diamond balance
    engine::Ref<engine::Text> CoinText;    // content: the coin balance
    engine::Ref<engine::Slider> Energy;    // content: the energy, in points from 0 to the manager's MaxEnergy
    engine::Template EnergyPopup;          // content: the energy purchase popup
    engine::Template StorePopup;           // content: the store popup
    // start: the managers of the services object.
    engine::Ref<ScreenManager> ScreenMngr;
    engine::Ref<CoinManager> CoinMngr;
    engine::Ref<EnergyManager> EnergyMngr;
    engine::Ref<DiamondManager> DiamondMngr;
    // The top bar created last; empty once it is destroyed.
    static inline engine::Ref<TopBarController> Instance;
    engine::Ref<engine::GameObject> Exitpopup; // content: the exit popup, hidden at start
    std::uint32_t exitCount = 0;               // state: back-key releases counted towards a double press

    // content, optional: shows "energy/maximum" beside the slider.
    engine::Ref<engine::Text> EnergyText;

    // Sets Instance.
    void OnCreate() override;
    // Hides Exitpopup, takes the managers, shows the balances and the energy, and follows their change
    // events for as long as the bar lives.
    void OnStart() override;
    // The double back press.
    void OnUpdate() override;

    // Bound to the energy button: opens EnergyPopup while energy is below the maximum; asks for an
    // interstitial in every case.
    void OpenEnergyBuyPopup();
    // Bound to the store button: opens StorePopup.
    void OpenStorePopup();

    void CoinChanged(int coin);
    void DiamondChanged(int diamond);
    void EnergyChanged(int energy);
    // The end of the double-press window: the count starts again.
    void disableDoubleClick();

private:
    void ShowExitPopup();

    engine::ScopedConnection coin_;
    engine::ScopedConnection diamond_;
    engine::ScopedConnection energy_;
};

} // namespace game
