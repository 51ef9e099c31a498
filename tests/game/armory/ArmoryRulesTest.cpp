/*
 * Exercises the purchase and upgrade rules on weapon records filled in by hand, with no engine,
 * catalogue or store. Tables of balances and owned levels go through the rule functions, and the
 * returned records are compared field by field. The rules only answer what a purchase would do:
 * the tests never see a balance or a level changed by them.
 */
#include "game/armory/ArmoryRules.h"

#include <gtest/gtest.h>
#include <string>

namespace game {
namespace {

using Enums::CoinType;
using Enums::Upgrade;

TEST(ArmoryRules, ARifleIsPaidFromTheBalanceOfItsCurrencyAndAnEqualBalanceIsEnough) {
    struct Case {
        CoinType Currency;
        int Price, Coins, Diamonds;
        bool Allowed;
        int BalanceAfter;
    };
    // A refused purchase reports the untouched balance of the price's own currency: 999 coins in
    // the third row, 999 diamonds in the fifth.
    const Case cases[] = {
        {CoinType::Gold, 1000, 1000, 0, true, 0},      {CoinType::Gold, 1000, 2500, 0, true, 1500},
        {CoinType::Gold, 1000, 999, 5000, false, 999}, // diamonds do not pay for a coin price
        {CoinType::Diamond, 1000, 0, 1000, true, 0},   {CoinType::Diamond, 1000, 99999, 999, false, 999},
        {CoinType::Diamond, 40, 0, 55, true, 15},
    };
    for (const Case& c : cases) {
        BaseWeapon rifle;
        rifle.Price = c.Price;
        rifle.PriceType = c.Currency;
        Purchase p = WeaponPurchase(rifle, c.Coins, c.Diamonds);
        SCOPED_TRACE(std::string(Enums::Name(c.Currency)) + " " + std::to_string(c.Price) + " with " +
                     std::to_string(c.Coins) + " coins, " + std::to_string(c.Diamonds) + " diamonds");
        EXPECT_EQ(p.Currency, c.Currency);
        EXPECT_EQ(p.Price, c.Price);
        EXPECT_EQ(p.Allowed, c.Allowed);
        EXPECT_EQ(p.BalanceAfter, c.BalanceAfter);
    }
}

TEST(ArmoryRules, APartOffersExactlyItsNextLevelAndAGapOrAnEmptyTableEndsIt) {
    Weapon rifle;
    // The owned levels are optional and start out absent, so they must be created before the loop
    // below writes through them.
    rifle.UpgradeLevels.emplace();
    for (int level : {1, 2, 3})
        rifle.WeaponUpgrades[Upgrade::Muzzle][level].Level = level;
    for (int level : {1, 3})
        rifle.WeaponUpgrades[Upgrade::Ammo][level].Level = level;
    struct Case {
        Upgrade Part;
        int Current;
        int Offered; // 0: fully upgraded
    };
    const Case cases[] = {
        {Upgrade::Muzzle, 0, 1}, {Upgrade::Muzzle, 2, 3}, {Upgrade::Muzzle, 3, 0},
        {Upgrade::Ammo, 0, 1},   {Upgrade::Ammo, 1, 0}, // level 2 is missing: level 3 is out of reach
        {Upgrade::Body, 0, 0},                          // a part without levels
    };
    for (const Case& c : cases) {
        (*rifle.UpgradeLevels)[c.Part] = c.Current;
        SCOPED_TRACE(std::string(Enums::Name(c.Part)) + " at " + std::to_string(c.Current));
        // This is plain arithmetic and does not look at the table: the muzzle at 3 gives 4,
        // although NextUpgrade finds no such level.
        EXPECT_EQ(NextUpgradeLevel(rifle, c.Part), c.Current + 1);
        const WeaponUpgrade* next = NextUpgrade(rifle, c.Part);
        EXPECT_EQ(CanUpgrade(rifle, c.Part), c.Offered != 0);
        // A null result is read as 0, the table's mark for nothing on offer.
        EXPECT_EQ(next ? next->Level : 0, c.Offered);
    }
}

TEST(ArmoryRules, AnUpgradeIsPaidInCoinsAndAnEqualBalanceIsEnough) {
    WeaponUpgrade scope;
    scope.Price = 500;
    struct Case {
        int Coins;
        bool Allowed;
        int BalanceAfter;
    };
    // One coin short is refused, and the balance stays 499 rather than going to -1.
    for (const Case& c : {Case{500, true, 0}, Case{1200, true, 700}, Case{499, false, 499}}) {
        Purchase p = UpgradePurchase(scope, c.Coins);
        EXPECT_EQ(p.Currency, CoinType::Gold);
        EXPECT_EQ(p.Allowed, c.Allowed) << c.Coins;
        EXPECT_EQ(p.BalanceAfter, c.BalanceAfter) << c.Coins;
    }
}

} // namespace
} // namespace game
