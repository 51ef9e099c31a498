// No paid pack is ever lost or granted twice: the game (a child process with the player's preferences
// file, the sandbox store and the purchase manager) is killed with SIGKILL after a confirmed purchase and
// before its grant, just after its grant, and at random moments of a stream of purchases; the next start
// holds every paid pack exactly once.
#include "../economy/EconomyTestSupport.h"
#include "tests/engine/prefs/PrefsTestSupport.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/prefs/SqliteKeyValueStore.h"
#include "engine/store/SandboxPurchaseService.h"
#include "game/store/IAPManager.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <unistd.h>

namespace game {
namespace {

using namespace engine;
using engine::store::SandboxPurchaseService;
using engine::store::SandboxStoreSettings;

struct Game {
    Engine E;
    SandboxPurchaseService* Sandbox = nullptr;
    testing_economy::Economy Economy;
    IAPManager* Iap = nullptr;

    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            E.Step(1.0 / 60.0);
    }
};

// The game started on the preferences file, its store ready (and what it delivers at start delivered).
std::unique_ptr<Game> Start(const std::filesystem::path& file, double deliveryDelay) {
    auto g = std::make_unique<Game>();
    g->E.SetPrefs(SqliteKeyValueStore::Open(file));
    g->Sandbox = g->E.AddSystem<SandboxPurchaseService>(SandboxStoreSettings{.InitDelay = 0, .DeliveryDelay = deliveryDelay});
    g->Economy = testing_economy::CreateEconomy(g->E);
    g->E.Build([&] { g->Iap = g->Economy.Object->AddComponent<IAPManager>(); });
    for (int i = 0; i < 10 && !g->Iap->IsInitialized(); ++i)
        g->Frames(1);
    return g;
}

using testing_prefs::Ack;
using testing_prefs::KillChild;

class PurchaseKillTest : public ::testing::Test {
protected:
    void SetUp() override { Application::Reset(); }
    void TearDown() override { Application::Reset(); }
    testing_prefs::TempFolder folder_;
    std::filesystem::path file_ = folder_.Path() / "prefs.sqlite3";
};

TEST_F(PurchaseKillTest, KilledAfterThePaymentAndBeforeTheGrantThePackIsGrantedOnceAtTheNextStart) {
    const int acks = KillChild(
        [&](int fd) {
            auto g = Start(file_, 1000); // the delivery never comes in this run
            g->Iap->OnPurchaseClicked("coin2");
            g->Sandbox->Buy();
            Ack(fd, g->Economy.Coins->Coin());
            for (;;)
                pause();
        },
        1, 0);
    ASSERT_EQ(acks, CoinManager::DefaultCoin) << "not granted before the kill";
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        auto g = Start(file_, 0);
        g->Frames(3);
        EXPECT_EQ(g->Economy.Coins->Coin(), CoinManager::DefaultCoin + 1500);
        EXPECT_EQ(g->Economy.Diamonds->Diamond(), DiamondManager::DefaultDiamond);
        EXPECT_TRUE(g->Sandbox->PendingProducts().empty());
    }
}

TEST_F(PurchaseKillTest, KilledJustAfterTheGrantThePackIsNotGrantedAgain) {
    const int acks = KillChild(
        [&](int fd) {
            auto g = Start(file_, 0);
            g->Iap->OnPurchaseClicked("pinkgem");
            g->Sandbox->Buy();
            for (int i = 0; i < 30 && g->Economy.Diamonds->Diamond() == DiamondManager::DefaultDiamond; ++i)
                g->Frames(1);
            Ack(fd, g->Economy.Diamonds->Diamond());
            for (;;)
                pause();
        },
        1, 0);
    ASSERT_EQ(acks, DiamondManager::DefaultDiamond + 900) << "granted before the kill";
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        auto g = Start(file_, 0);
        g->Frames(3);
        EXPECT_EQ(g->Economy.Diamonds->Diamond(), DiamondManager::DefaultDiamond + 900);
        EXPECT_TRUE(g->Sandbox->PendingProducts().empty());
    }
}

// Killed inside the grant: the wallet has taken the coins (and said so), the purchase's record is not yet
// removed. Neither may reach the file without the other.
TEST_F(PurchaseKillTest, KilledInsideTheGrantThePackIsGrantedOnceAtTheNextStart) {
    const int acks = KillChild(
        [&](int fd) {
            auto g = Start(file_, 0);
            ScopedConnection link = g->Economy.Coins->CoinChanged().Connect([fd](int coin) {
                Ack(fd, coin);
                for (;;)
                    pause();
            });
            g->Iap->OnPurchaseClicked("coin3");
            g->Sandbox->Buy();
            g->Frames(5);
        },
        1, 0);
    ASSERT_EQ(acks, CoinManager::DefaultCoin + 3000) << "killed in the middle of the grant";
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        auto g = Start(file_, 0);
        g->Frames(3);
        EXPECT_EQ(g->Economy.Coins->Coin(), CoinManager::DefaultCoin + 3000);
        EXPECT_TRUE(g->Sandbox->PendingProducts().empty());
    }
}

// Purchases one after another, each acknowledged once paid; the kill lands anywhere, also between the
// payment's record and the grant or inside the grant's transaction. Every paid pack is there once.
TEST_F(PurchaseKillTest, KilledAtARandomMomentOfAStreamOfPurchasesEveryPaidPackIsGrantedExactlyOnce) {
    const unsigned seed = testing_prefs::KillSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> killAfterMs(0, 40);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::filesystem::remove(file_);
        const int paid = KillChild(
            [&](int fd) {
                auto g = Start(file_, 0);
                for (int i = 1;; ++i) {
                    g->Iap->OnPurchaseClicked("coin1");
                    g->Sandbox->Buy();
                    Ack(fd, i);
                    g->Frames(2); // delivered and granted
                }
            },
            1, killAfterMs(random));
        ASSERT_GE(paid, 1);
        auto g = Start(file_, 0);
        g->Frames(3);
        const int coins = g->Economy.Coins->Coin();
        EXPECT_TRUE(coins == CoinManager::DefaultCoin + 500 * paid || coins == CoinManager::DefaultCoin + 500 * (paid + 1))
            << coins << " coins after " << paid << " acknowledged purchases";
        EXPECT_TRUE(g->Sandbox->PendingProducts().empty());
    }
}

} // namespace
} // namespace game
