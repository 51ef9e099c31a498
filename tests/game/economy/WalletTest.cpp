/*
 * Checks how the coin and diamond balances are loaded, stored and announced. The managers read the
 * preferences when they are created, so each test puts its starting values there first. After that
 * an assignment goes through the manager to the store and then to the subscribers, all before the
 * call returns. The last test covers stored values that cannot be read as expected, which must be
 * copied to another key before a new value replaces them.
 */
#include "EconomyTestSupport.h"
#include "engine/core/Engine.h"
#include "engine/core/KeyValueStore.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace engine;

namespace game {
namespace {

using testing_economy::CreateEconomy;

TEST(Wallet, ANewPlayerHas1000CoinsAnd10DiamondsAndNothingIsWrittenUntilTheFirstChange) {
    struct Case {
        // No value means that the key is not stored at all, so the manager falls back to its
        // default. A stored 0 is a real balance and must not be taken for a missing one.
        std::optional<int> StoredCoin, StoredDiamond;
        int Coin, Diamond;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 1000, 10},
        {250, std::nullopt, 250, 10},
        {std::nullopt, 0, 1000, 0},
        {-40, 7, -40, 7}, // the managers hold whatever they were given
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Coin) + " " + std::to_string(c.Diamond));
        Engine e;
        if (c.StoredCoin) e.Prefs().SetInt(CoinManager::CoinKey, *c.StoredCoin);
        if (c.StoredDiamond) e.Prefs().SetInt(DiamondManager::DiamondKey, *c.StoredDiamond);
        // Taken before the managers exist, so that any key they add can be seen whichever values
        // the case stored.
        const std::vector<std::string> keysBefore = e.Prefs().Keys();

        // Listening before the managers' creation, which runs when the services object is first active.
        std::vector<int> heard;
        // Declared after the engine and the vector, so both links are cut before either of those
        // is destroyed.
        ScopedConnection coinLink, diamondLink;
        testing_economy::Economy economy;
        e.Build([&] {
            economy.Object = e.CreateObject("MainScripts");
            economy.Object->Tag = ServicesTag;
            // Keeps the managers from loading while the handlers are connected. Connecting after
            // the load would miss an announcement made during it, and the check for silence would
            // prove nothing.
            economy.Object->SetActive(false);
            economy.Coins = economy.Object->AddComponent<CoinManager>();
            economy.Diamonds = economy.Object->AddComponent<DiamondManager>();
            economy.Energy = economy.Object->AddComponent<EnergyManager>();
            coinLink = economy.Coins->CoinChanged().Connect([&](int coin) { heard.push_back(coin); });
            // Shifts diamonds into a range that the coin values here do not reach: 10 is heard as
            // -1010 and 0 as -1000. One list can then show both the source and the order.
            diamondLink = economy.Diamonds->DiamondChanged().Connect(
                [&](int diamond) { heard.push_back(-1000 - diamond); });
            economy.Object->SetActive(true);
        });
        e.StepFrames(3);

        EXPECT_EQ(economy.Coins->Coin(), c.Coin);
        EXPECT_EQ(economy.Diamonds->Diamond(), c.Diamond);
        EXPECT_EQ(CoinManager::Instance.Get(), economy.Coins);
        EXPECT_EQ(DiamondManager::instance.Get(), economy.Diamonds);
        EXPECT_TRUE(heard.empty());
        // Of the economy only the energy is written at creation.
        std::vector<std::string> keys = keysBefore;
        // With no points stored the energy starts full, so no reference time is written beside it.
        // The new key goes at the end and has to be sorted in, since the store's keys are compared
        // in ascending order.
        keys.push_back(EnergyManager::EnergyKey);
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(e.Prefs().Keys(), keys);

        // Announcing the balance as it is writes nothing either.
        economy.Coins->OnCoinChanged();
        economy.Diamonds->OnDiamondChanged();
        EXPECT_EQ(heard, (std::vector<int>{c.Coin, -1000 - c.Diamond}));
        EXPECT_EQ(e.Prefs().Keys(), keys);
    }
}

TEST(Wallet, EveryAssignmentIsStoredAndAnnouncedEvenWhenTheBalanceDoesNotChange) {
    Engine e;
    auto economy = CreateEconomy(e);
    // Lets one loop put both managers through the same steps. The functions refer to the local
    // economy, which must outlive the table.
    struct Currency {
        const char* Key;
        Sink<int> Changed;
        std::function<void(int)> Set;
        std::function<int()> Get;
    };
    const Currency currencies[] = {
        {CoinManager::CoinKey, economy.Coins->CoinChanged(), [&](int v) { economy.Coins->SetCoin(v); },
         [&] { return economy.Coins->Coin(); }},
        {DiamondManager::DiamondKey, economy.Diamonds->DiamondChanged(),
         [&](int v) { economy.Diamonds->SetDiamond(v); }, [&] { return economy.Diamonds->Diamond(); }},
    };
    for (const Currency& currency : currencies) {
        SCOPED_TRACE(currency.Key);
        // Two subscribers, to see that both run, in order, before the assignment returns.
        std::vector<std::string> heard;
        ScopedConnection a =
            currency.Changed.Connect([&](int v) { heard.push_back("a" + std::to_string(v)); });
        // Reads the store from inside the handler and adds a mark if the new value is not there
        // yet, so the comparison below also proves that storing comes before announcing.
        ScopedConnection b = currency.Changed.Connect([&](int v) {
            heard.push_back("b" + std::to_string(v) +
                            (e.Prefs().GetInt(currency.Key, INT_MIN) == v ? "" : "!"));
        });
        const int unchanged = currency.Get();
        // The repeated values must be announced each time, and the negative and the largest one
        // must pass unclamped. INT_MIN, the fallback in the reads, is not in the list, so a
        // missing key cannot look like a match.
        for (int v : {unchanged, unchanged, 0, -5, INT_MAX, INT_MAX}) {
            heard.clear();
            currency.Set(v);
            EXPECT_EQ(currency.Get(), v);
            EXPECT_EQ(e.Prefs().GetInt(currency.Key, INT_MIN), v);
            EXPECT_EQ(heard, (std::vector<std::string>{"a" + std::to_string(v), "b" + std::to_string(v)}));
        }
    }
}

TEST(Wallet, StoredValuesOfAnotherTypeAreKeptAsideBeforeTheEconomyReplacesThem) {
    struct Case {
        const char* Key;
        std::function<void(KeyValueStore&)> Store;
        // The copy is expected as text whatever the stored type was: the float 2.5 is kept as
        // "2.5" and the integer 17 as "17".
        const char* Kept;
    };
    const Case cases[] = {
        {CoinManager::CoinKey, [](KeyValueStore& s) { s.SetString(CoinManager::CoinKey, "two"); }, "two"},
        {DiamondManager::DiamondKey, [](KeyValueStore& s) { s.SetFloat(DiamondManager::DiamondKey, 2.5f); },
         "2.5"},
        {EnergyManager::EnergyKey,
         [](KeyValueStore& s) { s.SetString(EnergyManager::EnergyKey, "1099511627776"); }, "1099511627776"},
        {EnergyManager::PrevDateKey, [](KeyValueStore& s) { s.SetInt(EnergyManager::PrevDateKey, 17); },
         "17"},
        {EnergyManager::PrevDateKey,
         [](KeyValueStore& s) {
             // Two points are below the maximum, so the reference time is still needed and its
             // text has to be read.
             s.SetInt(EnergyManager::EnergyKey, 2);
             s.SetString(EnergyManager::PrevDateKey, "31/12/2024 25:00:00");
         },
         "31/12/2024 25:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kept);
        Engine e;
        // The first name for a copy is already taken. The older copy must stay, so the new one has
        // to go under the name ending in -2.
        e.Prefs().SetString(std::string(c.Key) + ".unreadable", "an older copy");
        c.Store(e.Prefs());
        auto economy = CreateEconomy(e);
        // These three calls, together with the creation above, give each manager a reason to write
        // over its keys. The copies are checked afterwards, when the original values have been
        // replaced.
        economy.Coins->SetCoin(5);
        economy.Diamonds->SetDiamond(5);
        economy.Energy->PlayGame();
        EXPECT_EQ(e.Prefs().GetString(std::string(c.Key) + ".unreadable"), "an older copy");
        EXPECT_EQ(e.Prefs().GetString(std::string(c.Key) + ".unreadable-2"), c.Kept);
    }
    // Values of the right type are not copied.
    Engine e;
    // The counterpart: integers under integer keys are loaded and overwritten without leaving a
    // copy under any name.
    e.Prefs().SetInt(CoinManager::CoinKey, 3);
    e.Prefs().SetInt(EnergyManager::EnergyKey, 2);
    CreateEconomy(e).Coins->SetCoin(4);
    for (const std::string& key : e.Prefs().Keys())
        EXPECT_EQ(key.find(".unreadable"), std::string::npos) << key;
}

} // namespace
} // namespace game
