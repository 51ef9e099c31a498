// The store's product identifiers, compared exactly (case counts), and what each pack adds to the wallet.
#pragma once

#include <array>
#include <string_view>

namespace game {

// Spells each product id once for the pack tables below. The coin store does not use these names
// for its prices: it builds "coin" plus a number from 1 to 6, so a change to a coin id must be
// made there too.
struct Gems {
    static constexpr const char* BLUE_GEM = "bluegem";
    static constexpr const char* RED_GEM = "redgem";
    static constexpr const char* GREEN_GEM = "greengem";
    static constexpr const char* PINK_GEM = "pinkgem";
    static constexpr const char* YELLOW_GEM = "yellowgem";
    static constexpr const char* PURPLE_GEM = "purplegem";
    static constexpr const char* Coin_1 = "coin1";
    static constexpr const char* Coin_2 = "coin2";
    static constexpr const char* Coin_3 = "coin3";
    static constexpr const char* Coin_4 = "coin4";
    static constexpr const char* Coin_5 = "coin5";
    static constexpr const char* Coin_6 = "coin6";
};

// One row of a pack table: the id to match and the amount to grant. Id points to a string literal,
// so a row owns nothing and can be constexpr.
struct Pack {
    const char* Id;
    int Amount;
};

// In the order the products are registered with the purchase service.
inline constexpr std::array<Pack, 6> DiamondPacks{{{Gems::BLUE_GEM, 100},
                                                   {Gems::RED_GEM, 300},
                                                   {Gems::GREEN_GEM, 600},
                                                   {Gems::PINK_GEM, 900},
                                                   {Gems::YELLOW_GEM, 1200},
                                                   {Gems::PURPLE_GEM, 2000}}};
// No id may stand in both tables: a grant searches DiamondPacks and then this table, so a shared
// id would pay out twice.
inline constexpr std::array<Pack, 6> CoinPacks{{{Gems::Coin_1, 500},
                                                {Gems::Coin_2, 1500},
                                                {Gems::Coin_3, 3000},
                                                {Gems::Coin_4, 6000},
                                                {Gems::Coin_5, 12000},
                                                {Gems::Coin_6, 25000}}};

} // namespace game
