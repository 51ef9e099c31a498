/*
 * Answers the main menu's buttons by creating popups, loading the weapons screen, requesting ads
 * or opening the store page. The handlers share no state beyond the templates set by content, so
 * they can run in any order.
 */
#include "game/screens/MainMenu.h"

#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "game/economy/EnergyManager.h"
#include "game/flow/MenuAds.h"
#include "game/flow/SceneNames.h"
#include "game/screens/Launch.h"

namespace game {

using namespace engine;

void MainMenuController::OnStart() {
    // The play button's wait runs in game time, so a scale of 0 left by an earlier scene would
    // keep it from ending.
    Time::SetScale(1);
    if (GameObject* back = BackBtn.Get()) back->SetActive(false);
}

void MainMenuController::OpenSettingsPopup() {
    Instantiate(SettingsPopup);
    MenuAds::RequestInterstitial();
}

void MainMenuController::PackageBtn() {
    Instantiate(Shoppanal);
}

void MainMenuController::OpenStorePopup() {
    Instantiate(StorePopup);
}

void MainMenuController::WeaponScreenBtnClicked() {
    // The wait runs as a routine, so the menu goes on updating during the delay.
    StartRoutine(GoToWeaponScreen(WeaponScreenDelay));
}

Routine MainMenuController::GoToWeaponScreen(float time) {
    co_await WaitSeconds(time);
    Scenes::Load(SceneNames::WeaponScreen);
}

void MainMenuController::Facebook() {
    MenuAds::RequestWebAds();
}

void MainMenuController::Twitter() {
    MenuAds::RequestWebAds();
}

void MainMenuController::MoreGame() {
    MenuAds::RequestWebAds();
}

void MainMenuController::WatchVideoClicked() {}

void MainMenuController::RemoveCoinTest() {
    GameObject* services = FindWithTag(ServicesTag);
    auto* energy = services ? services->GetComponent<EnergyManager>() : nullptr;
    if (!energy) {
        Log::Error("MainMenu", "MainMenuController: no energy manager on the services object");
        return;
    }
    energy->SetEnergy(energy->Energy() - 1);
}

void MainMenuController::RateClick() {
    // Using the loading screen's address keeps both rate buttons on the same page.
    Application::OpenURL(Loading1::RateAddress());
}

} // namespace game
