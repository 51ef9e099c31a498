// The game's shared enumerations, with their fixed values and their names (which the catalogues and
// the localised texts use as keys).
#pragma once

#include <optional>
#include <string_view>

namespace game::Enums {

// The six parts of a rifle that can be upgraded.
enum class Upgrade { Muzzle = 0, Ammo = 1, Body = 2, Grip = 3, Scope = 4, Clip = 5 };
// The currency of a price: coins or diamonds.
enum class CoinType { Gold = 0, Diamond = 1 };
// Why a mission failed; the names are also the keys of the localised reasons.
enum class GameOverType { Escaped = 0, Timing = 1, CitizenDead = 2 };
// The sub-screen shown.
enum class Screen {
    Splash = 0,
    MainMenu = 1,
    Weapon = 2,
    WeaponUpgrade = 3,
    WeaponBuy = 4,
    Mission = 5,
    Game = 6
};
// A step of a target's route.
enum class Action { Spawn = 0, Walk = 1, Run = 2, Wait = 3, Speak = 4 };

std::string_view Name(Upgrade v);
std::string_view Name(CoinType v);
std::string_view Name(GameOverType v);
std::string_view Name(Screen v);
std::string_view Name(Action v);

// Reads a value from its exact name ("Muzzle") or its number as text ("0"); none for anything else.
template <class E>
std::optional<E> Parse(std::string_view text);

// Reads a value from its number; none when the number names no value.
template <class E>
std::optional<E> FromInt(int value);

// How many values the enumeration has (they run from 0 without gaps).
template <class E>
constexpr int Count();
template <>
constexpr int Count<Upgrade>() {
    return 6;
}
template <>
constexpr int Count<CoinType>() {
    return 2;
}
template <>
constexpr int Count<GameOverType>() {
    return 3;
}
template <>
constexpr int Count<Screen>() {
    return 7;
}
template <>
constexpr int Count<Action>() {
    return 5;
}

} // namespace game::Enums
