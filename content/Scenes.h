// The game's build list of six scenes and the templates, registered on an engine.
#pragma once

namespace engine {
class Engine;
}

namespace content {

// Scene numbers of the build list.
enum SceneNumber {
    LoadingScene = 0,
    SplashScreen = 1,
    MainMenu = 2,
    WeaponScreen = 3,
    MissionScreen = 4,
    PlayScene = 5
};

// Registers the six scenes and every template on the engine.
void RegisterAll(engine::Engine& engine);

} // namespace content
