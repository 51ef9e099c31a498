/*
 * Works out whether a balance covers a price and what would remain, and looks up a part's next
 * upgrade, without changing the weapon or any balance.
 */
#include "game/armory/ArmoryRules.h"

#include "game/common/Sums.h"

#include <limits>

namespace game {

namespace {

Purchase Pay(Enums::CoinType currency, std::int32_t price, std::int32_t balance) {
    // With a price of 300, a balance of 300 is allowed and leaves 0; 299 is refused and stays 299.
    Purchase p{currency, price, balance >= price, balance};
    // Held, so a negative price in a broken catalogue cannot overflow.
    if (p.Allowed) p.BalanceAfter = SaturatingSub(balance, price);
    return p;
}

} // namespace

Purchase WeaponPurchase(const BaseWeapon& weapon, std::int32_t coins, std::int32_t diamonds) {
    // Any currency other than Diamond is checked against coins.
    const bool inDiamonds = weapon.PriceType == Enums::CoinType::Diamond;
    return Pay(weapon.PriceType, weapon.Price, inDiamonds ? diamonds : coins);
}

std::int32_t NextUpgradeLevel(const Weapon& weapon, Enums::Upgrade part) {
    const std::int32_t level = weapon.LevelOf(part);
    return level == std::numeric_limits<std::int32_t>::max() ? level : level + 1;
}

const WeaponUpgrade* NextUpgrade(const Weapon& weapon, Enums::Upgrade part) {
    auto levels = weapon.WeaponUpgrades.find(part);
    if (levels == weapon.WeaponUpgrades.end()) return nullptr;
    const std::int32_t current = weapon.LevelOf(part);
    // Stops current + 1 from overflowing.
    if (current == std::numeric_limits<std::int32_t>::max()) return nullptr;
    auto next = levels->second.find(current + 1);
    // Points into the weapon's own table, so it must not outlive that entry.
    return next == levels->second.end() ? nullptr : &next->second;
}

bool CanUpgrade(const Weapon& weapon, Enums::Upgrade part) {
    return NextUpgrade(weapon, part) != nullptr;
}

Purchase UpgradePurchase(const WeaponUpgrade& upgrade, std::int32_t coins) {
    return Pay(Enums::CoinType::Gold, upgrade.Price, coins);
}

} // namespace game
