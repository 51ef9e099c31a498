/*
 * Computes a rifle's current stats from its base values, its upgrade table and the levels reached.
 * Each stat method asks LevelOf how far a part has come and adds the deltas up to that level, so a
 * newly recorded level shows at the next read with nothing to refresh.
 */
#include "game/armory/WeaponRecords.h"

namespace game {

namespace {

// Base plus the owned levels' deltas. Summed wide so a silly catalogue cannot overflow; the result wraps
// to 32 bits like the record's own fields.
template <class Field>
std::int32_t SumOwned(const Weapon& weapon, std::int32_t base, Field field) {
    // With base 40, deltas 5, 7 and 9 for levels 1 to 3 of one part, and level 2 reached, the sum
    // is 52.
    std::int64_t sum = base;
    for (const auto& [part, levels] : weapon.WeaponUpgrades) {
        const std::int32_t reached = weapon.LevelOf(part);
        for (const auto& [level, upgrade] : levels) {
            if (level > reached) break; // levels are ordered
            sum += upgrade.*field;
        }
    }
    return static_cast<std::int32_t>(sum);
}

} // namespace

std::int32_t Weapon::LevelOf(Enums::Upgrade part) const {
    if (!UpgradeLevels) return 0;
    auto it = UpgradeLevels->find(part);
    return it == UpgradeLevels->end() ? 0 : it->second;
}

std::int32_t Weapon::Damage() const {
    return SumOwned(*this, BaseDamage, &BaseWaponUpgrade::Damage);
}
std::int32_t Weapon::Range() const {
    return SumOwned(*this, BaseRange, &BaseWaponUpgrade::Range);
}
std::int32_t Weapon::Stability() const {
    return SumOwned(*this, BaseStability, &BaseWaponUpgrade::Stability);
}
std::int32_t Weapon::MaxZoom() const {
    return SumOwned(*this, BaseMaxZoom, &BaseWaponUpgrade::MaxZoom);
}
std::int32_t Weapon::ClipSize() const {
    return SumOwned(*this, BaseClipSize, &BaseWaponUpgrade::ClipSize);
}

float Weapon::ReloadTime() const {
    // A loop of its own keeps the sum in float; the maps' fixed order makes repeated reads round
    // alike.
    float sum = BaseReloadTime;
    for (const auto& [part, levels] : WeaponUpgrades) {
        const std::int32_t reached = LevelOf(part);
        for (const auto& [level, upgrade] : levels) {
            if (level > reached) break;
            sum += upgrade.ReloadTime;
        }
    }
    return sum;
}

} // namespace game
