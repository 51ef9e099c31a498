// The ads' part of the game's contents: the sandbox ad networks (the settings SandboxAds.* of
// game/common/GameSettings.h, which LONGSHOT_ADS_SANDBOX overrides for a run), the ad managers on one
// object that lives through the whole run, and the videos' message popups.
#pragma once

#include "engine/core/Engine.h"
#include "game/common/GameSettings.h"

namespace content {

inline constexpr const char* AdsSandboxEnvironment = game::GameSettings::AdsSandboxEnvironment;
inline constexpr const char* VideoAlertPath = "Popups/VideoAlert";             // no video to show
inline constexpr const char* EnergyVideoAlertPath = "Popups/EnergyVideoAlert"; // ...or no attempt left
inline constexpr const char* VideoTimerPath = "Popups/VideoTimer";             // videos switched off

// Adds the sandbox ad networks to the engine: LoadDelay, FillRate and RewardedCloseAfter (seconds, a
// chance from 0 to 1, seconds), for every provider at once.
void AddSandboxAds(engine::Engine& e);
// Call inside the build of the services object, after the remote configuration.
void BuildAdsObject(engine::Engine& e);
void RegisterAdTemplates(engine::Engine& e);

} // namespace content
