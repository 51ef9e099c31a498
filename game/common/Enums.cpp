/*
 * Translates the game's enumerations to and from text through one name table per type, indexed by
 * the enumerator's value. Names are looked up by position, while reading tries the table first and
 * then falls back to a decimal number that must lie within Count.
 */
#include "game/common/Enums.h"

#include <array>
#include <charconv>

namespace game::Enums {
namespace {
// The order must follow the enumerator values, since the position is the value: Scope is 4 and
// sits at index 4. Count in the header is a separate constant, so a new value has to be added in
// both places.
constexpr std::array<std::string_view, 6> UpgradeNames{"Muzzle", "Ammo", "Body", "Grip", "Scope", "Clip"};
constexpr std::array<std::string_view, 2> CoinTypeNames{"Gold", "Diamond"};
constexpr std::array<std::string_view, 3> GameOverNames{"Escaped", "Timing", "CitizenDead"};
constexpr std::array<std::string_view, 7> ScreenNames{"Splash",    "MainMenu", "Weapon", "WeaponUpgrade",
                                                      "WeaponBuy", "Mission",  "Game"};
constexpr std::array<std::string_view, 5> ActionNames{"Spawn", "Walk", "Run", "Wait", "Speak"};

// The last branch takes whatever type the earlier ones did not match, so a further enumeration
// needs its own branch or it would silently get the Action names.
template <class E>
constexpr auto& NamesOf() {
    if constexpr (std::is_same_v<E, Upgrade>)
        return UpgradeNames;
    else if constexpr (std::is_same_v<E, CoinType>)
        return CoinTypeNames;
    else if constexpr (std::is_same_v<E, GameOverType>)
        return GameOverNames;
    else if constexpr (std::is_same_v<E, Screen>)
        return ScreenNames;
    else
        return ActionNames;
}

template <class E>
std::string_view NameOf(E v) {
    auto& names = NamesOf<E>();
    // A negative value turns into a huge index here, so the one bounds check below covers both
    // ends and yields an empty name.
    auto i = static_cast<size_t>(v);
    return i < names.size() ? names[i] : std::string_view{};
}
} // namespace

std::string_view Name(Upgrade v) {
    return NameOf(v);
}
std::string_view Name(CoinType v) {
    return NameOf(v);
}
std::string_view Name(GameOverType v) {
    return NameOf(v);
}
std::string_view Name(Screen v) {
    return NameOf(v);
}
std::string_view Name(Action v) {
    return NameOf(v);
}

template <class E>
std::optional<E> FromInt(int value) {
    if (value < 0 || value >= Count<E>()) return std::nullopt;
    return static_cast<E>(value);
}

template <class E>
std::optional<E> Parse(std::string_view text) {
    auto& names = NamesOf<E>();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == text) return static_cast<E>(i);
    int n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be consumed: "4" gives Scope for Upgrade, "4x" stops early and gives
    // none, and "6" parses but is turned down by FromInt.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return FromInt<E>(n);
}

// The template bodies are visible in this source file alone, so other files can link only to the
// types instantiated here.
#define LONGSHOT_ENUM_INSTANCES(E)                                                                           \
    template std::optional<E> Parse<E>(std::string_view);                                                    \
    template std::optional<E> FromInt<E>(int);
LONGSHOT_ENUM_INSTANCES(Upgrade)
LONGSHOT_ENUM_INSTANCES(CoinType)
LONGSHOT_ENUM_INSTANCES(GameOverType)
LONGSHOT_ENUM_INSTANCES(Screen)
LONGSHOT_ENUM_INSTANCES(Action)
#undef LONGSHOT_ENUM_INSTANCES

} // namespace game::Enums
