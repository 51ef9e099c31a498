// Names of objects that a scene builder makes and game code looks up by name: each stands here once.
#pragma once

namespace game::ObjectNames {

// Under the rifle rig (play scene) and the weapons screen's stage: one child per rifle model.
inline constexpr const char* WeaponHolder = "WeaponHolder";
// The flying bullet's visible model, under the bullet template's root.
inline constexpr const char* BulletModel = "Model";

} // namespace game::ObjectNames
