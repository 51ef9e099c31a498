// The scope's overlay as the scope camera sees it: the tube's dark ring and the reticle on a quad held
// just beyond the camera's near plane, with black bars beside it out to any screen's edges. It lies on
// its own layer, which only the scope camera draws, so a camera drawn after the scope (the target's
// picture-in-picture) shows over it, and the HUD over both.
#pragma once

#include "engine/core/Engine.h"
#include "engine/render/Render.h"

#include <memory>

namespace content::play {

// The reticle picture (1024 square), made on first use and shared by every load of the play scene.
const std::shared_ptr<engine::Texture>& ScopeOverlayPicture();

// Keeps the overlay exactly as tall as the scope camera's view at the camera's field of view of this
// frame. The field of view eases in the play screen's update: this behaviour's object is created after
// the play screen's, so its update comes after in the same frame.
class ScopeOverlayFit : public engine::Behaviour {
public:
    engine::Ref<engine::Camera> Scope;
    engine::Ref<engine::GameObject> Overlay;

    void OnUpdate() override { Fit(); }
    // Places and scales the overlay for the scope camera's current near clip and field of view.
    void Fit();
};

// How far beyond the near clip the overlay's quad lies, as a multiple of the near clip.
inline constexpr float ScopeOverlayDepth = 1.25f;
// Each black bar's width, in heights of the view: enough for screens up to 40 times wider than tall.
inline constexpr float ScopeBarWidth = 20;

// Builds "ZoomImage" (hidden) under the scope camera's object, and the root "ScopeOverlayFit" that fits
// it. Build it after the play screen's object. Returns the overlay.
engine::GameObject* BuildScopeOverlay(engine::Engine& e, engine::Camera* scope);

} // namespace content::play
