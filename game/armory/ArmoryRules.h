// The rules of buying rifles and part upgrades, for the weapons screen. They only answer: the screen
// compares nothing itself, but it pays (assigns BalanceAfter to the wallet) and then records the purchase
// with WeaponsManager::WeaponPurchased or UpgradePurchased; when a purchase is not allowed it opens the
// store popup and changes nothing.
#pragma once

#include "game/armory/WeaponRecords.h"

#include <cstdint>

namespace game {

// What a purchase costs and what paying leaves.
struct Purchase {
    Enums::CoinType Currency = Enums::CoinType::Gold; // the balance it is paid from
    std::int32_t Price = 0;
    bool Allowed = false;          // that balance covers the price (equal is enough)
    std::int32_t BalanceAfter = 0; // that balance once paid; the balance unchanged when not allowed
};

// A rifle costs its Price in its PriceType: coins for Gold, diamonds for Diamond.
Purchase WeaponPurchase(const BaseWeapon& weapon, std::int32_t coins, std::int32_t diamonds);

// The level a part would reach next: its level + 1.
std::int32_t NextUpgradeLevel(const Weapon& weapon, Enums::Upgrade part);
// The upgrade of that next level; null when the part is fully upgraded (its table has no entry for
// exactly that level: no levels at all, the last one bought, or a gap).
const WeaponUpgrade* NextUpgrade(const Weapon& weapon, Enums::Upgrade part);
// The part can be upgraded: it has a next level.
bool CanUpgrade(const Weapon& weapon, Enums::Upgrade part);

// An upgrade level costs its Price in coins, whatever the rifle is priced in.
Purchase UpgradePurchase(const WeaponUpgrade& upgrade, std::int32_t coins);

} // namespace game
