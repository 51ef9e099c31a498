/*
 * Checks that each listed enum numbers its values from zero without gaps, and that names, numbers
 * and text convert into one another consistently. A template helper walks the expected names in
 * order, so a name's position doubles as its value.
 */
#include "game/common/Enums.h"

#include <gtest/gtest.h>

namespace game::Enums {
namespace {

template <class E>
void ExpectNames(std::initializer_list<std::string_view> names) {
    // Stops the helper when the count differs, because the loop would otherwise cast positions
    // that have no value.
    ASSERT_EQ(static_cast<int>(names.size()), Count<E>());
    int i = 0;
    for (std::string_view n : names) {
        E v = static_cast<E>(i);
        EXPECT_EQ(Name(v), n);
        EXPECT_EQ(Parse<E>(n), v) << n;
        EXPECT_EQ(Parse<E>(std::to_string(i)), v) << i;
        EXPECT_EQ(FromInt<E>(i), v);
        ++i;
    }
    EXPECT_EQ(FromInt<E>(-1), std::nullopt);
    EXPECT_EQ(FromInt<E>(Count<E>()), std::nullopt);
    // Number text has the same upper limit: six upgrades accept "0" to "5" and refuse "6".
    EXPECT_EQ(Parse<E>(std::to_string(Count<E>())), std::nullopt);
}

TEST(Enums, EveryValueHasItsNumberAndName) {
    ExpectNames<Upgrade>({"Muzzle", "Ammo", "Body", "Grip", "Scope", "Clip"});
    ExpectNames<CoinType>({"Gold", "Diamond"});
    ExpectNames<GameOverType>({"Escaped", "Timing", "CitizenDead"});
    ExpectNames<Screen>({"Splash", "MainMenu", "Weapon", "WeaponUpgrade", "WeaponBuy", "Mission", "Game"});
    ExpectNames<Action>({"Spawn", "Walk", "Run", "Wait", "Speak"});
}

TEST(Enums, ParseRefusesNearMisses) {
    for (std::string_view bad : {"", "muzzle", "Muzzle ", " 1", "1.0", "0x1", "Scope4"})
        EXPECT_EQ(Parse<Upgrade>(bad), std::nullopt) << "'" << bad << "'";
}

} // namespace
} // namespace game::Enums
