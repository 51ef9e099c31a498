#include "content/Scenes.h"

#include "content/levels/Levels.h"
#include "content/maps/Maps.h"
#include "content/play/PlayTemplates.h"
#include "content/popups/EconomyPopups.h"
#include "content/popups/SettingsPopup.h"
#include "content/scenes/LaunchScenes.h"
#include "content/scenes/MissionScreen.h"
#include "content/scenes/PlayScene.h"
#include "content/streets/Streets.h"
#include "engine/core/Engine.h"

namespace content {

void RegisterAll(engine::Engine& engine) {
    // Scenes whose contents are not built yet are empty.
    auto empty = [](engine::Engine&) {};
    RegisterEconomyTemplates(engine);
    RegisterSettingsTemplates(engine);
    play::RegisterPlayTemplates(engine);
    RegisterStreets(engine);
    levels::RegisterLevels(engine);
    maps::RegisterMaps(engine);
    engine.SetBuildList({
        {LoadingScene, "Loading", BuildLoadingScene},
        {SplashScreen, "SplashScreen", BuildSplashScene},
        {MainMenu, "MainMenu", BuildMainMenuScene},
        {WeaponScreen, "WeaponScreen", empty},
        {MissionScreen, "MissionScreen", BuildMissionScreen},
        {PlayScene, "PlayScene", BuildPlayScene},
    });
}

} // namespace content
