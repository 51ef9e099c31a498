// The armory's records: a rifle as the catalogue describes it, the rifle with its upgrade table and the
// player's part levels, one upgrade level, and one rifle's saved state while loading. WeaponsManager owns
// every Weapon and WeaponUpgrade; everyone else holds pointers to them, valid for the manager's life.
#pragma once

#include "game/common/Enums.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace game {

struct BaseWeapon {
    std::string Name;                                  // unique key; also the name of the rifle's models
    std::int32_t Price = 0;                            // purchase price, in PriceType
    Enums::CoinType PriceType = Enums::CoinType::Gold; // Gold: coins, Diamond: diamonds
    std::int32_t BaseDamage = 0;                       // health taken by a hit, before upgrades
    std::int32_t BaseRange = 0;                        // feet, before upgrades
    std::int32_t BaseStability = 0;                    // sway divisor x 20, before upgrades
    std::int32_t BaseMaxZoom = 0;                      // magnification, before upgrades
    std::int32_t BaseClipSize = 0;                     // rounds per clip, before upgrades
    float BaseReloadTime = 0;                          // seconds, before upgrades
    bool Purchased = false;                            // the player owns it
};

// What one upgrade level adds to a rifle's stats while it is owned; negative values take away (a
// shorter reload is a negative ReloadTime).
struct BaseWaponUpgrade {
    std::int32_t Damage = 0;
    std::int32_t Range = 0;
    std::int32_t Stability = 0;
    std::int32_t MaxZoom = 0;
    std::int32_t ClipSize = 0;
    float ReloadTime = 0;
};

struct WeaponUpgrade : BaseWaponUpgrade {
    Enums::Upgrade Type = Enums::Upgrade::Muzzle; // the part
    std::int32_t Level = 0;                       // the first level that can be bought is 1
    std::int32_t Price = 0;                       // always in coins
};

// Level -> upgrade of one part.
using UpgradeLevelMap = std::map<std::int32_t, WeaponUpgrade>;

struct Weapon : BaseWeapon {
    // Level reached per part, 0 = not upgraded. Unset until loading gives it one; afterwards it holds
    // all six parts.
    std::optional<std::map<Enums::Upgrade, std::int32_t>> UpgradeLevels;
    // The upgrade table: per part, the purchasable levels keyed by their Level.
    std::map<Enums::Upgrade, UpgradeLevelMap> WeaponUpgrades;

    // Current stats: the base value plus the deltas of every level L of every part P with L at most
    // P's level (levels are cumulative, and every part may change every stat). Computed on every read,
    // never clamped; the reload time is summed in single precision.
    std::int32_t Damage() const;
    std::int32_t Range() const;
    std::int32_t Stability() const;
    std::int32_t MaxZoom() const;
    std::int32_t ClipSize() const;
    float ReloadTime() const;

    // The level reached on `part`; 0 when the part has no entry (or the map is unset).
    std::int32_t LevelOf(Enums::Upgrade part) const;
};

// One rifle's saved state, used only while loading.
struct UpgradeLevelParseHelper {
    std::int32_t Ammo = 0;
    std::int32_t Muzzle = 0;
    std::int32_t Body = 0;
    std::int32_t Grip = 0;
    std::int32_t Scope = 0;
    std::int32_t Clip = 0;
    std::string Name;
    bool Purchased = false;
};

} // namespace game
