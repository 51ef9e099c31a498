// The ads' part of the game's contents: the sandbox ad networks (settings under "SandboxAds" in the
// "settings" resource, overridden for a run by LONGSHOT_ADS_SANDBOX holding a JSON object of the same
// keys), the ad managers on one object that lives through the whole run, and the videos' message popups.
#pragma once

#include "engine/core/Engine.h"

namespace content {

inline constexpr const char* AdsSandboxEnvironment = "LONGSHOT_ADS_SANDBOX";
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
