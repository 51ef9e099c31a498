// The main menu: play (on to the weapons screen), the settings, the store and its shop panel, the rate
// link and the social buttons, which show a web banner.
#pragma once

#include "engine/core/Engine.h"

namespace game {

class MainMenuController : public engine::Behaviour {
public:
    // Seconds between the play button and the weapons screen.
    static constexpr float WeaponScreenDelay = 0.5f;

    engine::Template SettingsPopup;          // content: the settings popup
    engine::Template StorePopup;             // content: the store popup
    engine::Ref<engine::GameObject> BackBtn; // content: a back button, hidden on the main menu
    engine::Template Shoppanal;              // content: the shop panel

    // Sets the time scale to 1 and hides the back button.
    void OnStart() override;

    // Opens the settings popup, then asks for an interstitial.
    void OpenSettingsPopup();
    // Opens the shop panel.
    void PackageBtn();
    // Opens the store popup.
    void OpenStorePopup();
    // Play: the weapons screen after WeaponScreenDelay seconds of game time.
    void WeaponScreenBtnClicked();
    // The social buttons: each asks for a web banner and does nothing else.
    void Facebook();
    void Twitter();
    void MoreGame();
    // Does nothing (the menu shows no video button).
    void WatchVideoClicked();
    // A test control, not shown to players: one energy point less.
    void RemoveCoinTest();
    // Opens the store's details page of the running application.
    void RateClick();

    engine::Routine GoToWeaponScreen(float time);
};

} // namespace game
