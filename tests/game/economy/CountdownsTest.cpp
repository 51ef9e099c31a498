/*
 * Checks two countdown components: the text they show, the values they store and the lines they
 * log. The text functions are tested with tables of seconds; the other tests attach a component to
 * an object in an Engine, step it, and read the result from a label, the preferences or a
 * LogCapture. Real time comes from FakeClock, so a quit time written by one session can be
 * measured by the next. Each test that installs a FakeClock ends with Application::Reset.
 */
#include "EconomyTestSupport.h"
#include "engine/core/Engine.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Log.h"
#include "engine/core/MemoryKeyValueStore.h"
#include "engine/ui/Widgets.h"
#include "game/economy/CountDown.h"
#include "game/economy/TimerScript.h"

#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace engine;

namespace game {
namespace {

using testing_economy::FakeClock;

TEST(CountDown, TheTimeLeftIsWrittenByRangeAndLeftAsItWasAtTheBoundaries) {
    struct Case {
        float Seconds;
        // No value means that the label is not written and keeps its old text. That happens at
        // exactly 3600, 60 and 1 seconds, which belong to neither neighbouring range.
        std::optional<std::string> Text;
    };
    // Fractions are cut, not rounded: 125.9 s is two minutes and 5.9 s, shown as 2M 5S. Below one
    // second the text is already the completed one, although time is left.
    const Case cases[] = {
        {3661, "1H 1M 1S"},    {90061, "1H 1M 1S"}, // a whole day is not shown
        {3600.5f, "1H 0M 0S"}, {3600, std::nullopt},   {3599.9f, "59M 59S"}, {125.9f, "2M 5S"},
        {60.5f, "1M 0S"},      {60, std::nullopt},     {59.5f, "59S"},       {1.5f, "1S"},
        {1, std::nullopt},     {0.99f, "Completed !"}, {0, "Completed !"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountDown::FinishText(c.Seconds), c.Text) << c.Seconds;
}

TEST(CountDown, AStartedCountdownRunsDownToZeroAndStops) {
    Engine e;
    CountDown* countdown = nullptr;
    Text *finish = nullptr, *gone = nullptr;
    e.Build([&] {
        GameObject* o = e.CreateObject("CountDown");
        finish = e.CreateObject("Finish", o)->AddComponent<Text>();
        gone = e.CreateObject("Gone", o)->AddComponent<Text>();
        countdown = o->AddComponent<CountDown>();
        countdown->FinishTime = 60;
        countdown->FinishTimeText = finish;
        countdown->GoneText = gone;
        countdown->GoneTime = 12.5f;
    });
    // A marker that the countdown would never write, so an untouched label can be told from a
    // rewritten one.
    finish->SetText("as it was");
    e.StepFrames(10);
    EXPECT_EQ(finish->GetText(), "as it was"); // exactly 60 s, and not counting yet
    EXPECT_EQ(gone->GetText(), "12.5");
    EXPECT_FLOAT_EQ(countdown->FinishTime, 60);

    countdown->StartCountDown();
    // 60 - 0.5 leaves 59.5 s, which is below the 60 s boundary, so the label is written for the
    // first time.
    e.Advance(0.5);
    EXPECT_EQ(finish->GetText(), "59S");
    // About 0.9 s is left here (60 - 0.5 - 58.6): the label says completed while the process still
    // runs.
    e.Advance(58.6);
    EXPECT_EQ(finish->GetText(), "Completed !");
    EXPECT_TRUE(countdown->startedProcess);
    // This second passes the end. The time must stop at 0 instead of going negative, and only then
    // does the flag drop.
    e.Advance(1.0);
    EXPECT_FLOAT_EQ(countdown->FinishTime, 0);
    EXPECT_FALSE(countdown->startedProcess);
}

TEST(CountDown, TheQuitTimeIsKeptAndTheNextStartLogsHowLongAgoItWas) {
    FakeClock clock;
    // Shared by both sessions, so that what the first engine stores at shutdown is there for the
    // second.
    auto store = std::make_shared<MemoryKeyValueStore>();
    auto session = [&] {
        auto e = std::make_unique<Engine>();
        e->SetPrefs(store);
        e->Build([&] { e->CreateObject("CountDown")->AddComponent<CountDown>(); });
        return e;
    };
    {
        LogCapture log;
        auto e = session();
        e->Step(1.0 / 60);
        // The store is still empty in the first session, so there is no quit time to compare with.
        EXPECT_FALSE(log.Contains(LogLevel::Info, "Difference: "));
        e->Shutdown();
        EXPECT_EQ(store->GetString(CountDown::QuitTimeKey), std::to_string(clock.Now().SecondsSinceEpoch()));
    }
    // Each session runs a single frame, which adds no whole second to the clock, so the logged
    // difference is exactly these 90 s.
    clock.Move(90);
    LogCapture log;
    auto e = session();
    e->Step(1.0 / 60);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Difference: 90 s"));
    Application::Reset();
}

TEST(CountDown, ADifferenceBeyondSixtyFourBitsSaturates) {
    FakeClock clock;
    const std::int64_t now = clock.Now().SecondsSinceEpoch();
    const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    const std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    // The logged value is now minus the stored time. Subtracting the lowest value would add 2^63
    // to a positive now, and an offset of 1000 is too small to bring that back into range, so both
    // give the highest value. In the last case the result is negative but representable, and must
    // come out exact.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {lowest, highest}, // now minus the most negative value
        {lowest + 1000, highest},
        {highest, now - highest}, // fits: no saturation needed
    };
    for (auto [stored, logged] : cases) {
        SCOPED_TRACE(stored);
        Engine e;
        e.Prefs().SetString(CountDown::QuitTimeKey, std::to_string(stored));
        e.Build([&] { e.CreateObject("CountDown")->AddComponent<CountDown>(); });
        LogCapture log;
        e.Step(1.0 / 60);
        EXPECT_TRUE(log.Contains(LogLevel::Info, "Difference: " + std::to_string(logged) + " s"))
            << (log.Lines().empty() ? "" : log.Lines()[0].Text);
    }
    Application::Reset();
}

TEST(CountDown, AnUnreadableQuitTimeIsKeptAsideBeforeTheNextQuitReplacesIt) {
    FakeClock clock;
    auto e = std::make_unique<Engine>();
    e->Prefs().SetString(CountDown::QuitTimeKey, "yesterday");
    e->Build([&] { e->CreateObject("CountDown")->AddComponent<CountDown>(); });
    LogCapture log;
    e->Step(1.0 / 60);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "unreadable quit time 'yesterday'"));
    // Shutdown writes a new quit time under the same key, so the old text survives only if it was
    // copied to the second key before this. The engine object stays alive so that its preferences
    // can still be read.
    e->Shutdown();
    EXPECT_EQ(e->Prefs().GetString(std::string(CountDown::QuitTimeKey) + ".unreadable"), "yesterday");
    EXPECT_EQ(e->Prefs().GetString(CountDown::QuitTimeKey), std::to_string(clock.Now().SecondsSinceEpoch()));
    Application::Reset();
}

// A store that counts how often it is saved.
class CountingStore final : public KeyValueStore {
public:
    int Saves = 0;
    void DeleteKey(std::string_view key) override {
        if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    }
    void DeleteAll() override { values_.clear(); }
    void Save() override { ++Saves; }
    std::vector<std::string> Keys() const override {
        std::vector<std::string> keys;
        for (auto& [key, value] : values_)
            keys.push_back(key);
        return keys;
    }

protected:
    // Points into the map, so the result is valid only until that key is deleted. Null stands for
    // a missing key.
    const Value* Find(std::string_view key) const override {
        auto it = values_.find(key);
        return it == values_.end() ? nullptr : &it->second;
    }
    void Put(std::string_view key, Value value) override {
        values_.insert_or_assign(std::string(key), std::move(value));
    }

private:
    // The transparent comparator lets find take a string_view without building a string. The map's
    // order also makes Keys return ascending names.
    std::map<std::string, Value, std::less<>> values_;
};

TEST(TimerScript, WholeMinutesAndTwoDigitSecondsHeldAtZero) {
    struct Case {
        float Seconds;
        const char* Text;
    };
    // Seconds are cut here too: 59.98 reads 0:59, not 1:00. A time slightly below zero, as a last
    // frame can leave it, reads 0:00 without a sign.
    const Case cases[] = {{60, "1:00"},  {59.98f, "0:59"}, {61.5f, "1:01"},
                          {125, "2:05"}, {0.4f, "0:00"},   {-0.01f, "0:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(timerScript::TimeText(c.Seconds), c.Text) << c.Seconds;
}

TEST(TimerScript, TheTimeLeftIsStoredUntilTheEndAndTheStoreIsSavedEveryFrame) {
    auto store = std::make_shared<CountingStore>();
    Engine e;
    e.SetPrefs(store);
    timerScript* timer = nullptr;
    e.Build([&] { timer = e.CreateObject("Timer")->AddComponent<timerScript>(); });
    // The timer keeps its default time. One frame takes 1/60 s off, which is enough to turn a full
    // minute into 0:59.
    e.Step(1.0 / 60);
    EXPECT_EQ(store->GetString(timerScript::TimeKey), "0:59");
    EXPECT_EQ(store->Saves, 1);
    e.Advance(30);
    EXPECT_EQ(store->GetString(timerScript::TimeKey), "0:29");

    // The total is now 1/60 + 30 + 30.1, just over 60 s, so the end has been passed.
    e.Advance(30.1);
    EXPECT_LE(timer->countdownTime, 0);
    EXPECT_EQ(store->GetString(timerScript::TimeKey), "0:00");
    // Once it has ended the key is left alone, and the store is still saved every frame.
    store->SetString(timerScript::TimeKey, "untouched");
    const int saves = store->Saves;
    e.StepFrames(5);
    EXPECT_EQ(store->GetString(timerScript::TimeKey), "untouched");
    EXPECT_EQ(store->Saves, saves + 5);
}

} // namespace
} // namespace game
