// The names of the six scenes of the build list, in build order; loads and the build list use these.
#pragma once

namespace game::SceneNames {

inline constexpr const char* Loading = "Loading";
inline constexpr const char* SplashScreen = "SplashScreen";
inline constexpr const char* MainMenu = "MainMenu";
inline constexpr const char* WeaponScreen = "WeaponScreen";
inline constexpr const char* MissionScreen = "MissionScreen";
inline constexpr const char* PlayScene = "PlayScene";

} // namespace game::SceneNames
