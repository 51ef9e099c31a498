#include "content/Scenes.h"

#include "engine/core/Engine.h"

namespace content {

void RegisterAll(engine::Engine& engine) {
    // Scenes whose contents are not built yet are empty.
    auto empty = [](engine::Engine&) {};
    engine.SetBuildList({
        {LoadingScene, "Loading", empty},
        {SplashScreen, "SplashScreen", empty},
        {MainMenu, "MainMenu", empty},
        {WeaponScreen, "WeaponScreen", empty},
        {MissionScreen, "MissionScreen", empty},
        {PlayScene, "PlayScene", empty},
    });
}

} // namespace content
