/*
 * Prepares an engine for scene loads: the template groups are registered first, then a table ties
 * each scene's number and name to the function that builds it. The builders are only handed over
 * here, not called. A caller runs this before its first load by scene number, as the bench does.
 */
#include "content/Scenes.h"

#include "content/levels/Levels.h"
#include "content/maps/Maps.h"
#include "content/menus/TopBar.h"
#include "content/monetisation/Ads.h"
#include "content/play/PlayTemplates.h"
#include "content/popups/EconomyPopups.h"
#include "content/popups/SettingsPopup.h"
#include "content/scenes/LaunchScenes.h"
#include "content/scenes/MainMenuScene.h"
#include "content/scenes/MissionScreen.h"
#include "content/scenes/PlayScene.h"
#include "content/scenes/WeaponScreen.h"
#include "content/store/StorePopups.h"
#include "content/streets/Streets.h"
#include "engine/core/Engine.h"
#include "game/flow/SceneNames.h"

namespace content {

void RegisterAll(engine::Engine& engine) {
    RegisterEconomyTemplates(engine);
    RegisterSettingsTemplates(engine);
    menus::RegisterMenuTemplates(engine);
    RegisterStoreTemplates(engine);
    RegisterAdTemplates(engine);
    play::RegisterPlayTemplates(engine);
    RegisterStreets(engine);
    levels::RegisterLevels(engine);
    RegisterWeaponScreenTemplates(engine);
    maps::RegisterMaps(engine);
    // Rows stand in the order of the SceneNumber enum, 0 to 5, and a new scene needs both an enum
    // value and a row. LoadSceneNow(content::WeaponScreen), for example, asks for number 3, which
    // the fourth row pairs with BuildWeaponScreen.
    engine.SetBuildList({
        {LoadingScene, game::SceneNames::Loading, BuildLoadingScene},
        {SplashScreen, game::SceneNames::SplashScreen, BuildSplashScene},
        {MainMenu, game::SceneNames::MainMenu, BuildMainMenuScene},
        {WeaponScreen, game::SceneNames::WeaponScreen, BuildWeaponScreen},
        {MissionScreen, game::SceneNames::MissionScreen, BuildMissionScreen},
        {PlayScene, game::SceneNames::PlayScene, BuildPlayScene},
    });
}

} // namespace content
