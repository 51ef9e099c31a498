// Builders of the launch scenes: loading and splash, and the pieces the menus share with them.
#pragma once

namespace engine {
class Engine;
class GameObject;
} // namespace engine

namespace content {

void BuildLoadingScene(engine::Engine& e);
void BuildSplashScene(engine::Engine& e);
// The services object (tag "MainScripts") with the game-wide managers; built once, in the loading scene.
void BuildServicesObject(engine::Engine& e);
// A camera that clears the screen behind a menu's UI.
void BuildMenuCamera(engine::Engine& e);
// The title block shared by the launch screens: "LONGSHOT" and its tagline, under `parent`.
void BuildTitle(engine::Engine& e, engine::GameObject* parent, float y);
// A city skyline in silhouette along the bottom of `parent`, with a few lit windows.
void BuildSkyline(engine::Engine& e, engine::GameObject* parent);

} // namespace content
