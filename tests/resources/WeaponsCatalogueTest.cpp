// The shipped rifle catalogue ("weapons"). The game reads it without judging its numbers, so the numbers
// are judged here: read through the armory's own loader, every rifle's stats are computed at every
// combination of part levels.

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "game/armory/WeaponsManager.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using game::Weapon;
using game::WeaponsManager;
using game::Enums::Upgrade;

constexpr std::array<Upgrade, 6> Parts{Upgrade::Muzzle, Upgrade::Ammo,  Upgrade::Body,
                                       Upgrade::Grip,   Upgrade::Scope, Upgrade::Clip};

// Lowest and highest of each stat over every combination of levels.
struct Span {
    int MinDamage = INT32_MAX, MaxDamage = INT32_MIN, MinStability = INT32_MAX, MinZoom = INT32_MAX,
        MinClip = INT32_MAX;
    float MinReload = 1e9f;
};

// Walks every combination of the six parts' levels, 0 to the last, like an odometer.
Span Explore(Weapon& rifle) {
    Span s;
    for (Upgrade p : Parts)
        (*rifle.UpgradeLevels)[p] = 0;
    while (true) {
        s.MinDamage = std::min(s.MinDamage, rifle.Damage());
        s.MaxDamage = std::max(s.MaxDamage, rifle.Damage());
        s.MinStability = std::min(s.MinStability, rifle.Stability());
        s.MinZoom = std::min(s.MinZoom, rifle.MaxZoom());
        s.MinClip = std::min(s.MinClip, rifle.ClipSize());
        s.MinReload = std::min(s.MinReload, rifle.ReloadTime());
        size_t i = 0;
        for (; i < Parts.size(); ++i) {
            int& level = (*rifle.UpgradeLevels)[Parts[i]];
            if (level < static_cast<int>(rifle.WeaponUpgrades[Parts[i]].size())) {
                ++level;
                break;
            }
            level = 0;
        }
        if (i == Parts.size()) {
            for (Upgrade p : Parts)
                (*rifle.UpgradeLevels)[p] = 0;
            return s;
        }
    }
}

class WeaponsCatalogue : public ::testing::Test {
protected:
    // The catalogue is read once, as the game reads it, and explored once: thousands of combinations per
    // rifle.
    static void SetUpTestSuite() {
        root_ = engine::Resources::Root();
        engine::Resources::SetRoot(LONGSHOT_SOURCE_DIR "/resources");
        engine_ = new engine::Engine();
        engine::LogCapture log;
        engine_->Build(
            [] { weapons = engine_->CreateObject("MainScripts")->AddComponent<WeaponsManager>(); });
        logged_ = log.Lines();
        for (const auto& rifle : weapons->AllWeapons)
            spans_[rifle->Name] = Explore(*rifle);
    }
    static void TearDownTestSuite() {
        delete engine_;
        spans_.clear();
        engine::Resources::SetRoot(root_);
    }
    void SetUp() override {
        for (const auto& line : logged_)
            ADD_FAILURE() << "loading logged: " << line.Text;
    }

    static inline engine::Engine* engine_ = nullptr;
    static inline WeaponsManager* weapons = nullptr;
    static inline std::vector<engine::LogLine> logged_;
    static inline std::map<std::string, Span> spans_;
    static inline std::filesystem::path root_;
};

TEST_F(WeaponsCatalogue, HoldsFiveOrMoreUniqueRiflesWithOnlyTheDragunovOwnedAtFirst) {
    ASSERT_GE(weapons->AllWeapons.size(), 5u);
    std::set<std::string> names;
    for (const auto& rifle : weapons->AllWeapons) {
        EXPECT_TRUE(names.insert(rifle->Name).second) << rifle->Name << " twice";
        EXPECT_FALSE(rifle->Name.empty());
        if (rifle->Name == "Dragunov SVD") continue;
        EXPECT_FALSE(rifle->Purchased) << rifle->Name;
        EXPECT_GT(rifle->Price, 0) << rifle->Name;
    }
    ASSERT_NE(weapons->SelectedWeapon, nullptr);
    EXPECT_EQ(weapons->SelectedWeapon->Name, "Dragunov SVD");
    EXPECT_TRUE(weapons->SelectedWeapon->Purchased);
    auto inDiamonds =
        std::count_if(weapons->AllWeapons.begin(), weapons->AllWeapons.end(),
                      [](const auto& r) { return r->PriceType == game::Enums::CoinType::Diamond; });
    EXPECT_GT(inDiamonds, 0);
    EXPECT_LT(static_cast<size_t>(inDiamonds), weapons->AllWeapons.size() - 1); // some are sold for coins
}

TEST_F(WeaponsCatalogue, EveryPartHasThreeToFiveLevelsFromOneAndEachIsWorthItsRisingPrice) {
    for (const auto& rifle : weapons->AllWeapons) {
        for (Upgrade part : Parts) {
            SCOPED_TRACE(rifle->Name + ", " + std::string(game::Enums::Name(part)));
            ASSERT_TRUE(rifle->WeaponUpgrades.contains(part));
            const game::UpgradeLevelMap& levels = rifle->WeaponUpgrades.at(part);
            EXPECT_GE(levels.size(), 3u);
            EXPECT_LE(levels.size(), 5u);
            int expected = 1, lastPrice = 0;
            for (const auto& [level, upgrade] : levels) {
                EXPECT_EQ(level, expected++);
                EXPECT_EQ(upgrade.Type, part);
                EXPECT_GT(upgrade.Price, lastPrice) << "level " << level;
                lastPrice = upgrade.Price;
                bool betters = upgrade.Damage > 0 || upgrade.Range > 0 || upgrade.Stability > 0 ||
                               upgrade.MaxZoom > 0 || upgrade.ClipSize > 0 || upgrade.ReloadTime < 0;
                bool worsens = upgrade.Damage < 0 || upgrade.Range < 0 || upgrade.Stability < 0 ||
                               upgrade.MaxZoom < 0 || upgrade.ClipSize < 0 || upgrade.ReloadTime > 0;
                EXPECT_TRUE(betters && !worsens) << "level " << level;
            }
        }
    }
}

TEST_F(WeaponsCatalogue, StatsStayPlayableAtEveryCombinationOfLevels) {
    for (const auto& rifle : weapons->AllWeapons) {
        SCOPED_TRACE(rifle->Name);
        const Span& s = spans_.at(rifle->Name);
        // The aim's sway divides by Stability / 20, which must not be 0.
        EXPECT_GE(s.MinStability, 20);
        EXPECT_GT(s.MinReload, 0.5f);
        EXPECT_GE(s.MinClip, 1);
        EXPECT_GE(s.MinZoom, 1);
        EXPECT_GT(s.MinDamage, 0);
    }
}

TEST_F(WeaponsCatalogue, DamageGrowsFromTheStarterToARifleForTheToughestTargets) {
    // Targets have 100 health early and up to 300 late: the starter needs upgrades to drop an early
    // target with one hit, and the best rifle, fully upgraded, drops a late one with two.
    ASSERT_TRUE(spans_.contains("Dragunov SVD"));
    const Span& starter = spans_.at("Dragunov SVD");
    EXPECT_GE(starter.MinDamage, 60);
    EXPECT_LE(starter.MinDamage, 80);
    EXPECT_GE(starter.MaxDamage, 100);
    int best = 0;
    for (const auto& rifle : weapons->AllWeapons) {
        const Span& s = spans_.at(rifle->Name);
        EXPECT_GE(s.MaxDamage, starter.MinDamage) << rifle->Name;
        best = std::max(best, s.MaxDamage);
    }
    EXPECT_GE(best, 150);
}

} // namespace
