/*
 * Checks how a rifle's stats are built from its base values and owned upgrade levels, and how the
 * catalogue's numbers are read. Each test writes a small catalogue as JSON, lets the manager load
 * it, and then reads the resulting rifles. Two of them set owned levels straight on the rifle,
 * past the manager, so nothing is bought or saved on the way to the stats.
 */
#include "engine/core/Log.h"
#include "tests/game/armory/ArmoryTestSupport.h"

#include <gtest/gtest.h>

namespace game {
namespace {

using Enums::Upgrade;
using testing_armory::Rifle;
using WeaponStats = testing_armory::ArmoryTest;

// One reading of all the stats. Read and the expected rows fill it by position, so swapping two of
// the int members would mix up values without a compile error.
struct Stats {
    int Damage, Range, Stability, MaxZoom, ClipSize;
    float ReloadTime;
};

Stats Read(const Weapon& w) {
    return {w.Damage(), w.Range(), w.Stability(), w.MaxZoom(), w.ClipSize(), w.ReloadTime()};
}

TEST_F(WeaponStats, OwnedLevelsAddUpCumulativelyAndEveryPartMayChangeEveryStat) {
    // Scope levels 1, 2, 3 carry range deltas 50, 60, 70; scope level 2 also adds damage and cuts the
    // reload; the grip's one level touches stability, zoom and clip.
    WeaponsManager* weapons = Create(
        R"({"Weapons": [)" +
        Rifle(
            "Dragunov SVD",
            R"("BaseDamage": 70, "BaseRange": 1000, "BaseStability": 40, "BaseMaxZoom": 4, "BaseClipSize": 10,
                 "BaseReloadTime": 3,)",
            R"({"Type": 4, "Level": 1, "Range": 50},
                 {"Type": 4, "Level": 2, "Range": 60, "Damage": 5, "ReloadTime": -0.25},
                 {"Type": 4, "Level": 3, "Range": 70},
                 {"Type": 3, "Level": 1, "Stability": 7, "MaxZoom": 1, "ClipSize": 2})") +
        "]}");
    // With nothing saved the manager selects the Dragunov SVD, the one rifle in this catalogue.
    Weapon& rifle = *weapons->SelectedWeapon;
    struct Case {
        int Scope, Grip;
        Stats Expected;
    };
    // Worked through for scope 2 and grip 1: range 1000 + 50 + 60 = 1110, damage 70 + 5 = 75,
    // reload 3 - 0.25 = 2.75, stability 40 + 7 = 47, zoom 4 + 1 = 5 and clip 10 + 2 = 12. Scope 9
    // takes in all three range deltas, 1000 + 180 = 1180.
    const Case cases[] = {
        {0, 0, {70, 1000, 40, 4, 10, 3}},     // nothing bought: the base values
        {1, 0, {70, 1050, 40, 4, 10, 3}},     //
        {2, 0, {75, 1110, 40, 4, 10, 2.75f}}, // levels 1 and 2: 50 + 60
        {3, 0, {75, 1180, 40, 4, 10, 2.75f}}, //
        {2, 1, {75, 1110, 47, 5, 12, 2.75f}}, // two parts together
        {9, 0, {75, 1180, 40, 4, 10, 2.75f}}, // beyond the table: every level counts, nothing more
    };
    for (const Case& c : cases) {
        // at() throws for a part that has no entry, so this also needs the manager to have created
        // the scope and grip levels. The same rifle serves all the rows: its stats must follow the
        // current levels, not an earlier reading.
        rifle.UpgradeLevels->at(Upgrade::Scope) = c.Scope;
        rifle.UpgradeLevels->at(Upgrade::Grip) = c.Grip;
        Stats s = Read(rifle);
        SCOPED_TRACE("scope " + std::to_string(c.Scope) + ", grip " + std::to_string(c.Grip));
        EXPECT_EQ(s.Damage, c.Expected.Damage);
        EXPECT_EQ(s.Range, c.Expected.Range);
        EXPECT_EQ(s.Stability, c.Expected.Stability);
        EXPECT_EQ(s.MaxZoom, c.Expected.MaxZoom);
        EXPECT_EQ(s.ClipSize, c.Expected.ClipSize);
        EXPECT_FLOAT_EQ(s.ReloadTime, c.Expected.ReloadTime);
    }
}

TEST_F(WeaponStats, ALevelZeroEntryCountsFromTheStartAndNothingIsClamped) {
    WeaponsManager* weapons =
        Create(R"({"Weapons": [)" +
               Rifle("Dragunov SVD", R"("BaseDamage": 70, "BaseStability": 20, "BaseReloadTime": 1,)",
                     R"({"Type": 0, "Level": 0, "Damage": 10},
                 {"Type": 5, "Level": 1, "ReloadTime": -1.5, "Stability": -30})") +
               "]}");
    Weapon& rifle = *weapons->SelectedWeapon;
    // The owned level is 0 and the entry's level is 0, so its delta is already in: 70 + 10 = 80.
    EXPECT_EQ(rifle.Damage(), 80);
    rifle.UpgradeLevels->at(Upgrade::Clip) = 1;
    // 1 - 1.5 gives a negative reload time and 20 - 30 a negative stability. Code that uses these
    // stats has to expect values below zero.
    EXPECT_FLOAT_EQ(rifle.ReloadTime(), -0.5f);
    EXPECT_EQ(rifle.Stability(), -10);
}

TEST_F(WeaponStats, CatalogueNumbersAndFlagsReadTheSameBareOrAsText) {
    // Capturing starts before the manager is created, since loading is when a complaint about a
    // value would be logged.
    engine::LogCapture log;
    WeaponsManager* weapons = Create(
        R"({"Weapons": [)" +
        Rifle(
            "Bare",
            R"("Price": 1200, "PriceType": 1, "BaseDamage": 95, "BaseRange": 2500, "BaseStability": 45,
                 "BaseMaxZoom": 8, "BaseClipSize": 7, "BaseReloadTime": 2.5, "Purchased": true,)",
            R"({"Type": 2, "Level": 1, "Damage": 3, "Range": 40, "Stability": 4, "MaxZoom": 1, "ClipSize": 2,
                  "ReloadTime": -0.2, "Price": 300})") +
        ", " +
        Rifle(
            "Text",
            R"("Price": "1200", "PriceType": "1", "BaseDamage": "95", "BaseRange": "2500", "BaseStability": "45",
                 "BaseMaxZoom": "8", "BaseClipSize": "7", "BaseReloadTime": "2.5", "Purchased": "true",)",
            R"({"Type": "2", "Level": "1", "Damage": "3", "Range": "40", "Stability": "4", "MaxZoom": "1",
                  "ClipSize": "2", "ReloadTime": "-0.2", "Price": "300"})") +
        "]}");
    // An assertion rather than an expectation, because the indexing below would run past the end
    // of a shorter list.
    ASSERT_EQ(weapons->AllWeapons.size(), 2u);
    const Weapon& bare = *weapons->AllWeapons[0];
    const Weapon& text = *weapons->AllWeapons[1];
    for (const Weapon* w : {&bare, &text}) {
        SCOPED_TRACE(w->Name);
        EXPECT_EQ(w->Price, 1200);
        EXPECT_EQ(w->PriceType, Enums::CoinType::Diamond);
        EXPECT_TRUE(w->Purchased);
        EXPECT_EQ(w->BaseDamage, 95);
        EXPECT_EQ(w->BaseRange, 2500);
        EXPECT_EQ(w->BaseStability, 45);
        EXPECT_EQ(w->BaseMaxZoom, 8);
        EXPECT_EQ(w->BaseClipSize, 7);
        EXPECT_FLOAT_EQ(w->BaseReloadTime, 2.5f);
        const WeaponUpgrade& body = w->WeaponUpgrades.at(Upgrade::Body).at(1);
        // The part is the map key and is also kept in the record. UpgradePurchased is given the
        // record alone, so the record has to name its part.
        EXPECT_EQ(body.Type, Upgrade::Body);
        EXPECT_EQ(body.Price, 300);
        EXPECT_EQ(body.Damage, 3);
        EXPECT_EQ(body.Range, 40);
        EXPECT_EQ(body.Stability, 4);
        EXPECT_EQ(body.MaxZoom, 1);
        EXPECT_EQ(body.ClipSize, 2);
        EXPECT_FLOAT_EQ(body.ReloadTime, -0.2f);
    }
    // Quoted numbers are an accepted form, not a fault worth a warning.
    EXPECT_TRUE(log.Lines().empty());
}

} // namespace
} // namespace game
