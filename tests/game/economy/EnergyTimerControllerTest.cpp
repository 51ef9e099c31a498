/*
 * Tests the label that shows the time until the next energy point. That time is a static count of
 * seconds on the energy manager, so labels share it and go blank when nothing is left. With a
 * manager present, extra labels must not speed the count up; without one, the label does the
 * counting.
 */
#include "game/economy/EnergyTimerController.h"

#include "EconomyTestSupport.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace engine;

namespace game {
namespace {

using testing_economy::CreateEconomy;
using testing_economy::FakeClock;

class EnergyTimerTest : public ::testing::Test {
protected:
    void TearDown() override { Application::Reset(); }

    Text* MakeTimerLabel() {
        Text* label = nullptr;
        e.Build([&] {
            GameObject* o = e.CreateObject("EnergyTimer");
            label = o->AddComponent<Text>();
            label->SetText("placeholder");
            o->AddComponent<EnergyTimerController>();
        });
        return label;
    }
    // What the labels show at each of the next `seconds` whole seconds of real time.
    std::vector<std::string> Watch(Text* label, int seconds) {
        std::vector<std::string> shown;
        for (int i = 0; i < seconds; ++i) {
            // Advances before reading, so each entry is the text at the end of that second.
            e.Advance(1.0);
            shown.push_back(label->GetText());
        }
        return shown;
    }

    FakeClock clock;
    // Declared after the clock, so the engine is destroyed first and has the clock for its whole
    // life.
    Engine e;
};

TEST(EnergyTimerText, MinutesWithoutALeadingZeroAndTwoDigitSeconds) {
    struct Case {
        int Seconds;
        const char* Text;
    };
    // There is no hour part: 3600 seconds stay 60 minutes.
    const Case cases[] = {{300, "5:00"}, {65, "1:05"},  {9, "0:09"},
                          {1, "0:01"},   {180, "3:00"}, {3600, "60:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(EnergyTimerController::TimeText(c.Seconds), c.Text) << c.Seconds;
}

TEST_F(EnergyTimerTest, TheLabelCountsDownOncePerSecondFromTheSpentPointAndIsEmptyWhenFull) {
    auto economy = CreateEconomy(e);
    Text* label = MakeTimerLabel();
    e.Step(1.0 / 60);
    EXPECT_EQ(label->GetText(), "");

    economy.Energy->PlayGame();
    EXPECT_EQ(Watch(label, 3), (std::vector<std::string>{"5:00", "4:59", "4:58"}));
    // A second label (the energy popup over the top bar) shows the same time and the count keeps its pace.
    Text* second = MakeTimerLabel();
    e.Step(1.0 / 60);
    EXPECT_EQ(second->GetText(), label->GetText());
    // If each label took off its own second, two labels would drop the time by two per second.
    EXPECT_EQ(Watch(second, 2), (std::vector<std::string>{"4:57", "4:56"}));
    EXPECT_EQ(label->GetText(), "4:56");

    // Filling up sets the remaining time to zero, which blanks the label.
    economy.Energy->SetEnergy(economy.Energy->MaxEnergy);
    EXPECT_EQ(Watch(label, 2), (std::vector<std::string>{"", ""}));
}

TEST_F(EnergyTimerTest, WithoutAnEnergyManagerTheLabelCountsTheRemainingTimeItself) {
    EnergyManager::RemainingTime = 2;
    Text* label = MakeTimerLabel();
    e.Step(1.0 / 60);
    EXPECT_EQ(label->GetText(), "0:02");
    EXPECT_EQ(Watch(label, 3), (std::vector<std::string>{"0:01", "", ""}));
    // Four counts, one in the first step and three while watching, take 2 to -2; the label is
    // empty from zero down.
    EXPECT_EQ(EnergyManager::RemainingTime, -2);
}

} // namespace
} // namespace game
