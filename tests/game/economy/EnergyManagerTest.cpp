#include "EconomyTestSupport.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Log.h"
#include "engine/core/MemoryKeyValueStore.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace engine;

namespace game {
namespace {

using testing_economy::CreateEconomy;
using testing_economy::Economy;
using testing_economy::FakeClock;

constexpr const char* Step = "AddEnergyByTime";

// Sessions of the game over one store and one wall clock: each Launch closes the running session and
// starts a new one, as the player quitting and coming back does.
class EnergyTest : public ::testing::Test {
protected:
    void TearDown() override {
        engine_.reset();
        Application::Reset();
    }

    Economy& Launch() {
        if (engine_) {
            // The next session's real time starts at 0 again; the wall clock carries on.
            clock_.Move(static_cast<std::int64_t>(engine_->Time().RealTime));
            engine_.reset();
        }
        engine_ = std::make_unique<Engine>();
        engine_->SetPrefs(store_);
        economy_ = CreateEconomy(*engine_);
        return economy_;
    }

    std::optional<std::string> Reference() const {
        if (!store_->HasKey(EnergyManager::PrevDateKey)) return std::nullopt;
        return store_->GetString(EnergyManager::PrevDateKey);
    }
    void Wait(double seconds) { engine_->Advance(seconds); }

    FakeClock clock_;
    std::shared_ptr<KeyValueStore> store_ = std::make_shared<MemoryKeyValueStore>();
    std::unique_ptr<Engine> engine_;
    Economy economy_;
};

TEST_F(EnergyTest, CreationCreditsTheWholeIntervalsSinceTheReferenceTimeAndSchedulesTheNextPoint) {
    struct Case {
        const char* Name;
        std::optional<int> Stored;
        std::optional<std::int64_t> StoredAgo; // the reference time, seconds before now
        const char* StoredText;                // or this text
        int Energy;
        std::optional<std::int64_t> ReferenceAgo; // none: the key is deleted
        int Remaining;
        const char* Warning = nullptr;
    };
    const Case cases[] = {
        {"new player", std::nullopt, std::nullopt, nullptr, 5, std::nullopt, 0},
        {"3 points, 12 minutes", 3, 720, nullptr, 5, std::nullopt, 0},
        {"2 points, 7 minutes", 2, 420, nullptr, 3, 120, 180},
        {"4 points, 4.5 minutes", 4, 270, nullptr, 4, 270, 30},
        {"1 point, exactly 10 minutes", 1, 600, nullptr, 3, 0, 300},
        {"0 points, a day", 0, 86400, nullptr, 5, std::nullopt, 0},
        {"below 0, 7 minutes", -2, 420, nullptr, -1, 120, 180},
        {"short, clock not started", 2, std::nullopt, "nope", 2, 0, 300},
        {"short, no reference", 2, std::nullopt, nullptr, 2, 0, 300},
        {"full, stale reference", 5, 100, nullptr, 5, std::nullopt, 0},
        {"above the maximum", 8, 100, nullptr, 5, std::nullopt, 0},
        {"clock set back", 2, -600, nullptr, 2, 0, 300, "is later than now"},
        {"clock set back a second", 0, -1, nullptr, 0, 0, 300, "is later than now"},
        {"unreadable reference", 2, std::nullopt, "31/12/2024 25:00:00", 2, 0, 300, "cannot be read"},
        {"empty reference", 3, std::nullopt, "", 3, 0, 300, "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        store_->DeleteAll();
        if (c.Stored) store_->SetInt(EnergyManager::EnergyKey, *c.Stored);
        if (c.StoredAgo) store_->SetString(EnergyManager::PrevDateKey, clock_.Ago(*c.StoredAgo));
        if (c.StoredText) store_->SetString(EnergyManager::PrevDateKey, c.StoredText);
        LogCapture log;
        EnergyManager* energy = Launch().Energy;

        EXPECT_EQ(energy->Energy(), c.Energy);
        EXPECT_EQ(store_->GetInt(EnergyManager::EnergyKey, -99), c.Energy);
        EXPECT_EQ(Reference(),
                  c.ReferenceAgo ? std::optional(clock_.Ago(*c.ReferenceAgo)) : std::optional<std::string>());
        EXPECT_EQ(EnergyManager::RemainingTime, c.Remaining);
        EXPECT_EQ(energy->IsInvoking(Step), c.Energy < energy->MaxEnergy);
        EXPECT_EQ(EnergyManager::Instance.Get(), energy);
        EXPECT_EQ(log.Count(LogLevel::Warning), c.Warning ? 1u : 0u);
        if (c.Warning) {
            EXPECT_TRUE(log.Contains(LogLevel::Warning, c.Warning));
        }
        if (c.Energy >= energy->MaxEnergy) continue;

        // The next point comes when the clock says so, not before.
        Wait(c.Remaining - 0.5);
        EXPECT_EQ(energy->Energy(), c.Energy);
        Wait(1.0);
        EXPECT_EQ(energy->Energy(), c.Energy + 1);
        const bool full = c.Energy + 1 >= energy->MaxEnergy;
        EXPECT_EQ(Reference(), full ? std::nullopt : std::optional(clock_.Now().ToText()));
        EXPECT_EQ(EnergyManager::RemainingTime, full ? 0 : 300);
    }
}

TEST_F(EnergyTest, TheClockRunsOnWhileTheGameIsClosed) {
    EnergyManager* energy = Launch().Energy;
    const std::string started = clock_.Now().ToText();
    for (int i = 0; i < 3; ++i) {
        energy->PlayGame();
        energy->SettleEntryFee(); // as the play scene does once its level stands
    }
    EXPECT_EQ(energy->Energy(), 2);
    EXPECT_EQ(Reference(), started);
    EXPECT_EQ(EnergyManager::RemainingTime, 300);

    // Back 7 minutes later: one point, the reference time 2 minutes old, the next point in 3 minutes.
    clock_.Move(7 * 60);
    energy = Launch().Energy;
    EXPECT_EQ(energy->Energy(), 3);
    EXPECT_EQ(Reference(), clock_.Ago(120));
    EXPECT_EQ(EnergyManager::RemainingTime, 180);
    Wait(180.5);
    EXPECT_EQ(energy->Energy(), 4);
    EXPECT_EQ(Reference(), clock_.Now().ToText());

    // Back 12 minutes later: the two missing points are credited, capped at the maximum; the clock stops.
    clock_.Move(12 * 60);
    energy = Launch().Energy;
    EXPECT_EQ(energy->Energy(), 5);
    EXPECT_EQ(Reference(), std::nullopt);
    EXPECT_FALSE(energy->IsInvoking());
    EXPECT_EQ(EnergyManager::RemainingTime, 0);

    // A later spend starts a fresh five-minute clock at that moment.
    Wait(42);
    energy->PlayGame();
    EXPECT_EQ(energy->Energy(), 4);
    EXPECT_EQ(Reference(), clock_.Now().ToText());
    EXPECT_EQ(EnergyManager::RemainingTime, 300);
    Wait(300.5);
    EXPECT_EQ(energy->Energy(), 5);
    EXPECT_EQ(Reference(), std::nullopt);
    EXPECT_FALSE(energy->IsInvoking());
}

TEST_F(EnergyTest, TimeTheGameClockStoodStillStillCountsTowardsThePoints) {
    EnergyManager* energy = Launch().Energy;
    energy->PlayGame();
    energy->PlayGame();
    energy->PlayGame();
    // Four minutes with the game's time stopped, then six running: ten minutes by the wall clock.
    engine_->SetTimeScale(0);
    Wait(240);
    EXPECT_EQ(energy->Energy(), 2);
    engine_->SetTimeScale(1);
    Wait(300.5);
    EXPECT_EQ(energy->Energy(), 3); // the step came four minutes late by the wall clock
    EXPECT_EQ(Reference(), FakeClock::Start.AddSeconds(300).ToText());
    // The next point is due at ten minutes by the wall clock (the wall clock reads whole seconds).
    EXPECT_NEAR(EnergyManager::RemainingTime, 60, 1);
    Wait(61);
    EXPECT_EQ(energy->Energy(), 4);
    EXPECT_EQ(Reference(), FakeClock::Start.AddSeconds(600).ToText());
    EXPECT_NEAR(EnergyManager::RemainingTime, 300, 1);
}

TEST_F(EnergyTest, ResumingCreditsTheTimeAwayAndReplacesThePendingPoint) {
    EnergyManager* energy = Launch().Energy;
    for (int i = 0; i < 3; ++i)
        energy->PlayGame();
    Wait(60.5);

    // In the background the game's clock stands still; pausing itself changes nothing.
    engine_->SetPaused(true);
    clock_.Move(7 * 60);
    EXPECT_EQ(energy->Energy(), 2);
    engine_->SetPaused(false);
    EXPECT_EQ(energy->Energy(), 3);
    EXPECT_EQ(Reference(), clock_.Ago(180));
    EXPECT_EQ(EnergyManager::RemainingTime, 120);

    // One point 2 minutes on, and none at the time the replaced step was due (5 minutes after the spend).
    Wait(120.5);
    EXPECT_EQ(energy->Energy(), 4);
    Wait(150);
    EXPECT_EQ(energy->Energy(), 4);
}

TEST_F(EnergyTest, EveryAssignmentIsCappedStoredAndAnnounced) {
    EnergyManager* energy = Launch().Energy;
    energy->PlayGame(); // regenerating, a step pending
    ASSERT_TRUE(energy->IsInvoking(Step));
    std::vector<int> heard;
    ScopedConnection link = energy->EnergyChanged().Connect([&](int v) { heard.push_back(v); });

    struct Case {
        int Assigned, Energy;
    };
    const Case cases[] = {{8, 5}, {5, 5}, {5, 5}, {4, 4}, {-3, -3}, {-3, -3}, {6, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Assigned);
        heard.clear();
        EnergyManager::RemainingTime = 77;
        energy->SetEnergy(c.Assigned);
        EXPECT_EQ(energy->Energy(), c.Energy);
        EXPECT_EQ(heard, std::vector<int>{c.Energy});
        EXPECT_EQ(store_->GetInt(EnergyManager::EnergyKey), c.Energy);
        if (c.Assigned >= energy->MaxEnergy) {
            EXPECT_EQ(Reference(), EnergyManager::NoTime);
            EXPECT_EQ(EnergyManager::RemainingTime, 0);
            EXPECT_FALSE(energy->IsInvoking());
        } else {
            EXPECT_EQ(EnergyManager::RemainingTime, 77);
        }
    }
    heard.clear();
    energy->OnEnergyChanged();
    EXPECT_EQ(heard, std::vector<int>{5});
}

TEST_F(EnergyTest, TheVideoRewardGivesTwoCappedPointsAndGoesStraightIntoTheMission) {
    struct Case {
        int Before;
        std::vector<int> Heard;
    };
    const Case cases[] = {{4, {5, 5}}, {2, {3, 4}}, {0, {1, 2}}, {5, {5, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Before);
        store_->DeleteAll();
        store_->SetInt(EnergyManager::EnergyKey, c.Before);
        Launch();
        engine_->SetBuildList({{0, "Loading", [](Engine&) {}}, {5, "PlayScene", [](Engine&) {}}});
        DontDestroyOnLoad(economy_.Object);
        std::vector<int> heard;
        ScopedConnection link = economy_.Energy->EnergyChanged().Connect([&](int v) { heard.push_back(v); });

        economy_.Energy->AdsReward();
        engine_->Step(1.0 / 60);
        EXPECT_EQ(heard, c.Heard);
        EXPECT_EQ(economy_.Energy->Energy(), c.Heard.back());
        EXPECT_EQ(engine_->ActiveSceneName(), "PlayScene");
    }
}

} // namespace
} // namespace game

namespace game {
namespace {

// Stopped between a spend and its level (killed, or the battery ran out while the scene loaded): the next
// start gives the point back, once; a spend whose level stood is not given back.
TEST_F(EnergyTest, AnEntryFeeLeftPendingByAStoppedGameComesBackOnceAtTheNextStart) {
    struct Case {
        const char* Name;
        int Spent;  // points spent on entries
        bool Stood; // the last entry's level was accepted
        int Energy; // at the next start
    };
    const Case cases[] = {{"one entry, stopped", 1, false, 5},
                          {"two entries, neither built", 2, false, 5},
                          {"one entry, its level stood", 1, true, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        store_->DeleteAll();
        EnergyManager* energy = Launch().Energy;
        for (int i = 0; i < c.Spent; ++i)
            energy->PlayGame();
        if (c.Stood) energy->SettleEntryFee();
        EXPECT_EQ(energy->Energy(), 5 - c.Spent);
        for (int start = 0; start < 2; ++start) {
            energy = Launch().Energy;
            EXPECT_EQ(energy->Energy(), c.Energy) << "start " << start;
            EXPECT_FALSE(store_->HasKey(EnergyManager::EntryFeeKey));
        }
    }
}

} // namespace
} // namespace game
