// The tags that game code finds objects by and scene builders put on them: each stands here once.
#pragma once

namespace game {

// The services object, which carries the game-wide managers through every scene load.
inline constexpr const char* ServicesTag = "MainScripts";
// The mission screen's canvas, whose size the maps read.
inline constexpr const char* MainCanvasTag = "MainCanvas";

// The play scene: the screen's object, its cameras and the rifle rig.
inline constexpr const char* PlayScreenControllerTag = "PlayScreenController";
inline constexpr const char* MainCameraTag = "MainCamera"; // also the menus' camera
inline constexpr const char* ZoomCamTag = "ZoomCam";
inline constexpr const char* TargetCamTag = "TargetCam";
inline constexpr const char* BulletCamTag = "BulletCam";
inline constexpr const char* PlayerTag = "Player";
inline constexpr const char* WeaponTag = "Weapon";
inline constexpr const char* WeaponBarrelTag = "WeaponBarrel";
inline constexpr const char* BulletScriptTag = "BulletScript";

// A level's markers and bodies.
inline constexpr const char* PlayerPosTag = "PlayerPos";
inline constexpr const char* InitialSpawnTag = "InitialS";
inline constexpr const char* SpawnTag = "Spawn";
inline constexpr const char* CitizenTag = "Citizen";
inline constexpr const char* TargetTag = "Target";
inline constexpr const char* TargetDataTag = "TargetData";
inline constexpr const char* StartposTag = "Startpos";

} // namespace game
