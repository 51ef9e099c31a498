#include "content/Scenes.h"

#include "content/scenes/LaunchScenes.h"
#include "engine/core/Engine.h"

namespace content {

void RegisterAll(engine::Engine& engine) {
    // Scenes whose contents are not built yet are empty.
    auto empty = [](engine::Engine&) {};
    engine.SetBuildList({
        {LoadingScene, "Loading", BuildLoadingScene},
        {SplashScreen, "SplashScreen", BuildSplashScene},
        {MainMenu, "MainMenu", BuildMainMenuScene},
        {WeaponScreen, "WeaponScreen", empty},
        {MissionScreen, "MissionScreen", empty},
        {PlayScene, "PlayScene", empty},
    });
}

} // namespace content
