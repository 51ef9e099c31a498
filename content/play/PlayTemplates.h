// The play scene's templates: the body of every civilian and target ("Citizen/tall-l"), the round the
// bullet camera follows ("Bullet2"), the blood splash and the clip icon.
#pragma once

#include "engine/core/Engine.h"
#include "engine/geometry/Texture.h"

#include <memory>

namespace content::play {

inline constexpr const char* CitizenTemplatePath = "Citizen/tall-l";
inline constexpr const char* BulletTemplatePath = "Bullet2";
inline constexpr const char* BloodTemplatePath = "Play/Blood";
inline constexpr const char* ClipIconTemplatePath = "Play/ClipIcon";

// Canvas size of one clip icon.
inline constexpr engine::Vec2 ClipIconSize{16, 48};

// Registers the four templates.
void RegisterPlayTemplates(engine::Engine& e);

// The builders behind them. The body: a MakeBody of a random look (skin, hair, shoes; the clothes are
// the palette's, set by the game), tagged "Citizen", with a Citizen (its SMR the clothes renderer), an
// agent at the walking speed, and the exact collider's updater baking the body's own pose; built
// INACTIVE, so nothing of it starts before the game has dressed and placed it.
engine::GameObject* MakeCitizenBody(engine::Engine& e, engine::GameObject* parent);
engine::GameObject* MakeBulletRound(engine::Engine& e, engine::GameObject* parent);
engine::GameObject* MakeBloodSplash(engine::Engine& e, engine::GameObject* parent);
engine::GameObject* MakeClipIcon(engine::Engine& e, engine::GameObject* parent);

// A cartridge standing upright, brass case and copper tip, on a transparent ground (made once).
std::shared_ptr<engine::Texture> CartridgeTexture();

} // namespace content::play
