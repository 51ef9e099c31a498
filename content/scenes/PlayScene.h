// The play scene: the rifle rig with its cameras and first-person rifles, the picture-in-picture and
// bullet cameras, the play screen, the mission set-up, the bullet camera's script, the sun and the HUD.
#pragma once

#include "engine/core/Engine.h"
#include "engine/render/Render.h"

#include <memory>
#include <string>
#include <vector>

namespace game {
class PlayScreenController;
}

namespace content {

// The sky behind every camera of the scene, and the haze the street fades into.
inline constexpr engine::Vec4 PlaySky{0.66f, 0.75f, 0.84f, 1};

// Builds the scene.
void BuildPlayScene(engine::Engine& e);

// Where the target camera's picture goes on a screen of that size: the top-right corner, 28 % of the
// width, 16:9 (the reference 16:9 screen's when the size is not known).
engine::ViewRect TargetCamViewport(engine::Vec2 screen);

// A HUD control (path below the HUD canvas "PlayHud") and the play-screen operation its click calls.
struct PlayControlBinding {
    const char* Path;
    void (game::PlayScreenController::*Operation)();
};
const std::vector<PlayControlBinding>& PlayControlBindings();

// The rifles of the catalogue, in its order: the armory's when it is running, else read from the
// catalogue resource itself (empty, with an error line, when neither can be had).
std::vector<std::string> CatalogueRifleNames();

// The scene's body palette: eight clothing colours, lit, told apart at a glance.
std::vector<std::shared_ptr<engine::Material>> DefaultBodyPalette();

} // namespace content
