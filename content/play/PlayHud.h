// The play screen's HUD, in the shared look: the briefing card, the zoom slider, the fire and pause
// buttons, the clip icons' row, the info button, the fade and the two end panels. (The scope's overlay
// is part of the scope camera's picture: content/play/ScopeOverlay.h.)
// Names follow the play scene's contract; the builder only lays out and returns the pieces, the scene
// wires them to the behaviours.
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"

namespace content::play {

// The zoom slider's range: 1 is the plain view; the scope's field of view is 60 - 10 x the value.
inline constexpr float ZoomMin = 1;
inline constexpr float ZoomMax = 5.5f;

struct EndPanelParts {
    engine::GameObject* Panel = nullptr;
    engine::Text* Message = nullptr;
    engine::Button* RestartBtn = nullptr;
    engine::Button* MissionsBtn = nullptr;
    engine::Button* WeaponsBtn = nullptr;
};

struct PlayHud {
    engine::GameObject* Canvas = nullptr;
    // The frame of the target camera's picture (its CameraFrame's Source is the scene's to set).
    engine::GameObject* TargetFrame = nullptr;
    // The group shown only during play, and what it holds.
    engine::GameObject* BulletBaseContainer = nullptr;
    engine::Button* FireBtn = nullptr;
    engine::Button* PauseBtn = nullptr;
    engine::GameObject* BulletHolder = nullptr;
    engine::Slider* ZoomSlider = nullptr;
    engine::Button* InfoButton = nullptr;
    engine::Button* BackBtn = nullptr;
    engine::GameObject* Fade = nullptr;
    // The briefing card.
    engine::GameObject* InfoPanel = nullptr;
    engine::Text* MissionName = nullptr;
    engine::Text* Description = nullptr;
    engine::Text* Goal = nullptr;
    engine::Button* PlayBtn = nullptr;
    engine::Text* PlayCaption = nullptr;
    // The end panels, both active as built.
    EndPanelParts Succeed;
    engine::Text* RewardText = nullptr;
    engine::Text* HeadShotRewardText = nullptr;
    engine::Text* TotalRewardText = nullptr;
    EndPanelParts Failed;
    engine::Text* FailReasonText = nullptr;
};

// Builds the HUD canvas ("PlayHud"). The zoom slider, the play-time group, the info
// button and the back button start hidden (the play screen shows them); the fade, the briefing card and
// both end panels start shown.
PlayHud BuildPlayHud(engine::Engine& e);

} // namespace content::play
