// The play screen: the briefing freeze, play, pause and resume, the scope, the hand-over to the bullet
// camera, success and failure with their panels, rewards and save, and one outcome per mission.
#include "tests/engine/core/AllocationCount.h"
#include "tests/game/gameplay/FlowTestSupport.h"

#include <climits>

namespace game::testing_flow {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using Outcome = PlayScreenController::Outcome;
using A = Enums::Action;

// Plays a mission through PlayScreenController, from the briefing to a settled outcome and the way
// out of the panel, and checks the HUD, cameras, balances and saved values on the way. A win takes
// three moves in order: the target is hit, ClaimSuccess settles the outcome, and the end of the
// bullet camera pays. The first outcome settled keeps later ones out. Advance counts real seconds,
// so while the time scale is 0 the game clock stands and work that waits on it does not come due;
// many checks sit just before and just after such a moment.
class PlayScreenTest : public FlowTest {
protected:
    PlayScreenController& Screen() { return *scene.Screen; }
    GameObject* Named(const char* path) { return e.FindByPath(path); }
    // Counts lines whose whole text is equal to the given one; a line that merely contains it adds
    // nothing.
    size_t Count(const LogCapture& log, const std::string& text) const {
        size_t n = 0;
        for (const engine::LogLine& line : log.Lines())
            n += line.Text == text;
        return n;
    }
    // Kills the target (a head shot when asked) as the last shot does, and claims the win.
    bool KillTargetAndClaim(bool headshot = false) {
        // The hit has to come first, because ClaimSuccess returns false as long as a target lives.
        TargetBody()->Hit(false, headshot);
        return Screen().ClaimSuccess();
    }
    // What the bullet camera does around a claimed win: the world frozen, then back to 1.
    void RunBulletCamera() {
        engine::Time::SetScale(0);
        Screen().BulletCamActivated();
        // These three seconds pass at scale 0 and must not bring the win's pay any nearer.
        Advance(3); // real time only
        engine::Time::SetScale(1);
        // The camera's end is queued half a second ahead, not run here. A test that wants the pay
        // has to advance more than 0.5 s after this returns.
        Screen().Invoke("BulletCamDeactivated", 0.5f, &PlayScreenController::BulletCamDeactivated);
    }
};

TEST_F(PlayScreenTest, TheWorldRunsTwoAndAHalfSecondsBehindTheBriefingThenFreezes) {
    LoadPlay();
    Advance(2.4);
    EXPECT_EQ(engine::Time::Scale(), 1);
    Advance(0.2);
    EXPECT_EQ(engine::Time::Scale(), 0);
    // The freeze falls on a frame and not on the exact instant, hence a tolerance of one and a
    // half frames around 2.5 s. Real time has reached 2.6 s here.
    EXPECT_NEAR(engine::Time::GameTime(), 2.5, 1.5 * Frame);
    EXPECT_TRUE(Named("Canvas/InfoPanel")->ActiveSelf());
    EXPECT_TRUE(Named("Canvas/Fade")->ActiveSelf());
    EXPECT_FALSE(Screen().IsGameStarted);
}

TEST_F(PlayScreenTest, PlayWithinTheBriefingCancelsTheFreeze) {
    LoadPlay();
    Advance(1);
    Screen().StartGame();
    Advance(5);
    EXPECT_EQ(engine::Time::Scale(), 1);
    // One second before the start and five after make about 6 s of game time; a freeze that was
    // still pending would have held it at 2.5 s.
    EXPECT_GT(engine::Time::GameTime(), 5.9);
}

TEST_F(PlayScreenTest, StartShowsThePlayHudAndTheButtonSaysResume) {
    // Captures from before the load, so that an interstitial requested at any point up to the
    // start of play is counted, and the total must be one.
    LogCapture log;
    LoadPlay();
    Step();
    EXPECT_FALSE(Named("Canvas/SucceedPanel")->ActiveSelf());
    EXPECT_FALSE(Named("Canvas/FailedPanel")->ActiveSelf());
    EXPECT_FALSE(Named("Canvas/BackBtn")->ActiveSelf());
    EXPECT_FALSE(e.FindWithTag("BulletCam")->GetComponent<engine::Camera>()->Enabled);
    EXPECT_FALSE(e.FindWithTag(TargetCamTag)->GetComponent<engine::Camera>()->Enabled);
    Screen().StartGame();
    Step();
    EXPECT_TRUE(Screen().IsGameStarted);
    EXPECT_FALSE(Named("Canvas/InfoPanel")->ActiveSelf());
    EXPECT_FALSE(Named("Canvas/Fade")->ActiveSelf());
    EXPECT_TRUE(Named("Canvas/ZoomSlider")->ActiveSelf());
    EXPECT_TRUE(Named("Canvas/BulletBaseContainer")->ActiveSelf());
    EXPECT_TRUE(Named("Canvas/InfoButton")->ActiveSelf()); // no target camera in this group
    EXPECT_EQ(scene.PlayButtonText->GetText(), "Resume");
    EXPECT_EQ(Count(log, "interstitial requested"), 1u);
}

TEST_F(PlayScreenTest, WithTheTargetCameraTheInfoButtonStaysHidden) {
    // The group's flag is set before the load, as the set-up turns the target camera on from it;
    // StartGame then leaves the info button hidden.
    levels->ActiveMissionGroup()->ShowTarget = true;
    LoadPlay();
    Step();
    EXPECT_TRUE(e.FindWithTag(TargetCamTag)->GetComponent<engine::Camera>()->Enabled);
    Screen().StartGame();
    EXPECT_FALSE(Named("Canvas/InfoButton")->ActiveSelf());
}

TEST_F(PlayScreenTest, TheBriefingShowsTheMissionInTheLanguageAndFollowsItsChanges) {
    LoadPlay();
    Step();
    EXPECT_EQ(Named("Canvas/InfoPanel/Name")->GetComponent<engine::Text>()->GetText(), "en Mission 0.0.0");
    // No frame is run between the change and the check: the briefing's text follows the language
    // within the call itself.
    ASSERT_TRUE(languages->SetLanguage(1));
    EXPECT_EQ(Named("Canvas/InfoPanel/Name")->GetComponent<engine::Text>()->GetText(), "de Mission 0.0.0");
    Screen().StartGame();
    EXPECT_EQ(scene.PlayButtonText->GetText(), "Weiter");
}

TEST_F(PlayScreenTest, PauseFreezesTheWorldAndResumeBringsTheTargetBackToTheStartMarker) {
    LevelLayout layout;
    // The start marker at z = -10 differs from the Spawn step at z = -5, so a body put back to the
    // one cannot be mistaken for a body put back to the other.
    layout.Startpos = {0, 0, -10};
    layout.Targets = {{{{{0, 0, -5}, A::Spawn}, {{0, 0, 10}, A::Walk}, {{0, 0, 15}, A::Speak}}, 0}};
    LoadPlay(layout);
    Screen().StartGame();
    Advance(2);
    GameObject* body = TargetBody()->Object();
    ASSERT_GT(body->Position().z, -5);
    Screen().PauseMenu();
    EXPECT_EQ(engine::Time::Scale(), 0);
    EXPECT_FALSE(Screen().IsGameStarted);
    EXPECT_TRUE(Named("Canvas/InfoPanel")->ActiveSelf());
    EXPECT_FALSE(Named("Canvas/ZoomSlider")->ActiveSelf());
    EXPECT_FALSE(Named("Canvas/BulletBaseContainer")->ActiveSelf());
    EXPECT_FALSE(Named("Canvas/InfoButton")->ActiveSelf());
    // Compared exactly afterwards, without a tolerance: at time scale 0 the body may not move at
    // all.
    const Vec3 paused = body->Position();
    Advance(3);
    EXPECT_EQ(body->Position(), paused);
    Step();
    // The body is back on the start marker as soon as StartGame returns, with no frame in between.
    Screen().StartGame();
    EXPECT_NEAR(body->Position().z, -10, 1e-3);
    EXPECT_EQ(engine::Time::Scale(), 1);
}

// The three rewards a mission can load with: 100 for a first win, 10 for a replay, and 0 when a
// first win has no reward set, which does not fall back to the replay's 10.
struct RewardCase {
    const char* Name;
    bool Completed;
    bool FirstMissing;
    std::int32_t Reward;
    friend void PrintTo(const RewardCase& c, std::ostream* os) { *os << c.Name; }
};

class RewardAtLoadTest : public PlayScreenTest, public ::testing::WithParamInterface<RewardCase> {};

TEST_P(RewardAtLoadTest, TheRewardIsFixedWhenTheSceneLoads) {
    const RewardCase& c = GetParam();
    Mission* mission = levels->ActiveMission();
    // The mission has to be in its final state before LoadPlay, because the reward is read while
    // the scene loads.
    mission->Completed = c.Completed;
    if (c.FirstMissing) mission->FirstReward.reset();
    LoadPlay();
    EXPECT_EQ(scene.Success->reward, c.Reward);
    EXPECT_EQ(scene.Success->RewardText->GetText(), std::to_string(c.Reward));
    EXPECT_EQ(scene.Success->HeadShotRewardText->GetText(), "0");
    EXPECT_EQ(scene.Success->TotalRewardText->GetText(), std::to_string(c.Reward));
    mission->Completed = !c.Completed; // the win comes later and changes nothing here
    EXPECT_EQ(scene.Success->GetTotalReward(), c.Reward);
}

INSTANTIATE_TEST_SUITE_P(, RewardAtLoadTest,
                         ::testing::Values(RewardCase{"FirstWin", false, false, 100},
                                           RewardCase{"Replay", true, false, 10},
                                           RewardCase{"FirstRewardMissing", false, true, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PlayScreenTest, TheHeadShotBonusIsPaidOnce) {
    LoadPlay();
    scene.Success->UpdateHeadshot(25);
    // The repeated call must not add another 25: the total stays 100 + 25 = 125 and does not
    // become 150.
    scene.Success->UpdateHeadshot(25);
    EXPECT_EQ(scene.Success->GetTotalReward(), 125);
    EXPECT_EQ(scene.Success->HeadShotRewardText->GetText(), "25");
    EXPECT_EQ(scene.Success->TotalRewardText->GetText(), "125");
}

TEST_F(PlayScreenTest, AWinPaysSavesAddsDiamondsAndShowsThePanelThreeSecondsLater) {
    LogCapture log;
    LoadPlay();
    Screen().StartGame();
    Step(3);
    ASSERT_TRUE(KillTargetAndClaim(true));
    RunBulletCamera();
    EXPECT_TRUE(Screen().BulletCamActive);
    // Still 0.05 s short of the half second queued by RunBulletCamera, so the coins are as before;
    // the next 0.1 s passes it and pays.
    Advance(0.45);
    EXPECT_EQ(coins->Coin(), 1000);
    Advance(0.1);
    EXPECT_FALSE(Screen().BulletCamActive);
    EXPECT_EQ(coins->Coin(), 1000 + 100 + 25);
    // Balance and completed flag are written to the preferences in the same step as the pay, so a
    // win is stored before its panel appears.
    EXPECT_EQ(e.Prefs().GetInt(CoinManager::CoinKey), 1125);
    EXPECT_EQ(diamonds->Diamond(), 20);
    EXPECT_TRUE(levels->ActiveMission()->Completed);
    EXPECT_EQ(testing_campaign::Flags(*levels), "tf|f;");
    EXPECT_NE(e.Prefs().GetString(LevelsManager::SaveKey).find("true"), std::string::npos);
    EXPECT_FALSE(Screen().IsGameStarted);
    // The panel's three seconds run from the pay, which came about 0.05 s ago. After 2.9 more,
    // some 2.95 s have gone and the panel is hidden; 0.2 more brings it up.
    Advance(2.9);
    EXPECT_FALSE(Named("Canvas/SucceedPanel")->ActiveSelf());
    Advance(0.2);
    EXPECT_TRUE(Named("Canvas/SucceedPanel")->ActiveSelf());
    EXPECT_FALSE(Named("Canvas/BulletBaseContainer")->ActiveSelf());
    EXPECT_FALSE(Named("Canvas/ZoomSlider")->ActiveSelf());
    EXPECT_FALSE(Named("Canvas/FailedPanel")->ActiveSelf());
    EXPECT_EQ(Count(log, "rewarded video requested"), 0u);
}

// 2147483600 coins + 125 wrapped round to -2147483571, 2147483640 diamonds + 10 to -2147483646.
TEST_F(PlayScreenTest, AWinsPayIsHeldAtTheLargestBalancesNotWrappedRound) {
    coins->SetCoin(2147483600);
    diamonds->SetDiamond(2147483640);
    LoadPlay();
    Screen().StartGame();
    Step(3);
    ASSERT_TRUE(KillTargetAndClaim(true));
    RunBulletCamera();
    Advance(0.6);
    // There was room for 47 more coins and 7 more diamonds. The rest of the pay is dropped, the
    // stored values match, and the mission still counts as completed.
    EXPECT_EQ(coins->Coin(), INT_MAX);
    EXPECT_EQ(diamonds->Diamond(), INT_MAX);
    EXPECT_EQ(e.Prefs().GetInt(CoinManager::CoinKey), INT_MAX);
    EXPECT_EQ(e.Prefs().GetInt(DiamondManager::DiamondKey), INT_MAX);
    EXPECT_TRUE(levels->ActiveMission()->Completed);
}

TEST_F(PlayScreenTest, TheBulletCameraTakesTheViewAndGivesItBack) {
    LoadPlay();
    Screen().StartGame();
    Step();
    // Puts the scope on, so that there is a zoom view for the bullet camera to take away and bring
    // back.
    scene.Zoom->SetValue(2);
    engine::Camera* main = e.FindWithTag(MainCameraTag)->GetComponent<engine::Camera>();
    engine::Camera* zoom = e.FindWithTag(ZoomCamTag)->GetComponent<engine::Camera>();
    EXPECT_TRUE(zoom->Enabled);
    engine::Camera* pip = e.FindWithTag(TargetCamTag)->GetComponent<engine::Camera>();
    // Remembered rather than written as fixed values, since both depend on whether the group shows
    // the target camera.
    const bool pipBefore = pip->Enabled;
    const bool infoBefore = Named("Canvas/InfoButton")->ActiveSelf();
    Screen().BulletCamActivated();
    EXPECT_FALSE(main->Enabled);
    EXPECT_FALSE(zoom->Enabled);
    EXPECT_FALSE(Named("Canvas/ZoomImage")->ActiveSelf());
    ASSERT_TRUE(Screen().PlyrLook);
    EXPECT_TRUE(Screen().PlyrLook->DontMove);
    // The flight alone on the screen: no controls, no target picture.
    EXPECT_FALSE(Named("Canvas/BulletBaseContainer")->ActiveSelf());
    EXPECT_FALSE(Named("Canvas/InfoButton")->ActiveSelf());
    EXPECT_FALSE(scene.Zoom->Object()->ActiveSelf());
    EXPECT_FALSE(pip->Enabled);
    // Called directly and with no win claimed, so the test sees the return of the view alone. The
    // slider still stands at 2, and the scope comes back with it.
    Screen().BulletCamDeactivated();
    EXPECT_TRUE(zoom->Enabled);
    EXPECT_TRUE(Named("Canvas/ZoomImage")->ActiveSelf());
    EXPECT_FALSE(Screen().PlyrLook->DontMove);
    EXPECT_TRUE(Named("Canvas/BulletBaseContainer")->ActiveSelf());
    EXPECT_EQ(Named("Canvas/InfoButton")->ActiveSelf(), infoBefore);
    EXPECT_TRUE(scene.Zoom->Object()->ActiveSelf());
    EXPECT_EQ(pip->Enabled, pipBefore);
}

TEST_F(PlayScreenTest, NoPauseDuringTheBulletCamera) {
    LoadPlay();
    Step();
    Screen().StartGame();
    Step(3);
    ASSERT_TRUE(KillTargetAndClaim());
    // The helper RunBulletCamera would run through to the end; this test has to stop in the middle
    // of the flight, where a pause could come in.
    engine::Time::SetScale(0);
    Screen().BulletCamActivated();
    // The call has no effect while the bullet camera is on: the game still counts as started and
    // the info panel stays hidden.
    Screen().PauseMenu();
    EXPECT_TRUE(Screen().IsGameStarted);
    EXPECT_FALSE(Named("Canvas/InfoPanel")->ActiveSelf());
    Advance(2);
    EXPECT_EQ(coins->Coin(), 1000); // the win waits for the end of the freeze
}

// One slider position and the view it must give. Target is the scope's field of view and is not
// looked at when Scope is false.
struct ZoomCase {
    float Value;
    bool Reloading;
    bool Scope;
    float Target;
};

class ZoomTest : public PlayScreenTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomTest, TheSliderPicksTheViewAndTheScopeEasesOnRealTime) {
    const ZoomCase& c = GetParam();
    LoadPlay();
    Screen().StartGame();
    Step();
    Screen().IsReloading = c.Reloading;
    scene.Zoom->SetValue(c.Value);
    // Called by hand so that the choice of camera can be checked before a frame has run.
    Screen().UpdateZoom();
    engine::Camera* main = e.FindWithTag(MainCameraTag)->GetComponent<engine::Camera>();
    engine::Camera* zoom = e.FindWithTag(ZoomCamTag)->GetComponent<engine::Camera>();
    EXPECT_EQ(main->Enabled, !c.Scope);
    EXPECT_EQ(zoom->Enabled, c.Scope);
    EXPECT_EQ(Named("Canvas/ZoomImage")->ActiveSelf(), c.Scope);
    engine::Time::SetScale(0); // the easing ignores the time scale
    Step();
    if (c.Scope) {
        EXPECT_FLOAT_EQ(Screen().targetZoom, c.Target);
        // One frame covers the share Frame * 10 of the way from 60 to the target, a gap of -20 for
        // target 40 and -50 for target 10. After two more seconds the remainder is under 0.01.
        EXPECT_NEAR(zoom->FieldOfView, 60 + (c.Target - 60) * Frame * 10, 1e-3);
        Advance(2);
        EXPECT_NEAR(zoom->FieldOfView, c.Target, 0.01);
    } else {
        EXPECT_FLOAT_EQ(zoom->FieldOfView, 60);
    }
}

// The two scoped rows fit 60 minus ten times the slider: 2 gives 40, 5 gives 10. Position 1 means
// no scope, and a reload keeps the main view even at position 3.
INSTANTIATE_TEST_SUITE_P(, ZoomTest,
                         ::testing::Values(ZoomCase{1, false, false, 0}, ZoomCase{2, false, true, 40},
                                           ZoomCase{5, false, true, 10}, ZoomCase{3, true, false, 0}));

TEST_F(PlayScreenTest, AFailureShowsItsLocalisedReasonAndThePanelThreeSecondsLater) {
    LogCapture log;
    LoadPlay();
    Screen().StartGame();
    Step();
    Screen().FailedMission(Enums::GameOverType::Escaped);
    // The reason is in place, and the rewarded video requested, in the same call as the failure;
    // what waits three seconds is the panel and the end of play.
    EXPECT_EQ(scene.Fail->FailReasonText->GetText(), "The target got away");
    EXPECT_EQ(Count(log, "rewarded video requested"), 1u);
    Advance(2.9);
    EXPECT_FALSE(Named("Canvas/FailedPanel")->ActiveSelf());
    EXPECT_TRUE(Screen().IsGameStarted); // play goes on until the panel
    Advance(0.2);
    EXPECT_TRUE(Named("Canvas/FailedPanel")->ActiveSelf());
    EXPECT_FALSE(Screen().IsGameStarted);
    EXPECT_FALSE(Named("Canvas/ZoomSlider")->ActiveSelf());
    EXPECT_FALSE(Named("Canvas/BulletBaseContainer")->ActiveSelf());
    EXPECT_EQ(coins->Coin(), 1000);
    EXPECT_EQ(diamonds->Diamond(), 10);
}

TEST_F(PlayScreenTest, AReasonTheLanguageLacksShowsItsKeyAndWarnsOnce) {
    LogCapture log;
    ASSERT_TRUE(languages->SetLanguage(1));
    LoadPlay();
    Step();
    // The first lookup of a key the language lacks returns the key and warns. FailedMission looks
    // the same key up again, and the warning count must still be 1.
    EXPECT_EQ(Screen().Localised("Timing"), "Timing");
    Screen().FailedMission(Enums::GameOverType::Timing);
    EXPECT_EQ(scene.Fail->FailReasonText->GetText(), "Timing");
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
}

// One outcome per mission: whatever is settled first stands.
TEST_F(PlayScreenTest, ASecondFailureChangesNothing) {
    LogCapture log;
    LoadPlay();
    Screen().StartGame();
    Step();
    Screen().FailedMission(Enums::GameOverType::CitizenDead);
    Advance(1);
    Screen().FailedMission(Enums::GameOverType::Escaped);
    EXPECT_EQ(scene.Fail->FailReasonText->GetText(), "A civilian died");
    EXPECT_EQ(Screen().FailReason(), Enums::GameOverType::CitizenDead);
    EXPECT_EQ(Count(log, "rewarded video requested"), 1u);
    // 3.1 s after the first failure but 2.1 s after the second: the panel is up, so the second
    // call did not start the wait again.
    Advance(2.1);
    EXPECT_TRUE(Named("Canvas/FailedPanel")->ActiveSelf());
}

TEST_F(PlayScreenTest, AKillAfterAFailureWinsNothing) {
    LogCapture log;
    LoadPlay();
    Screen().StartGame();
    Step(3);
    Screen().FailedMission(Enums::GameOverType::CitizenDead);
    EXPECT_FALSE(KillTargetAndClaim(true)); // no bullet camera
    // Calls the paying step directly. Without a claimed win it must change neither balances nor
    // mission, and the failure's panel still comes.
    Screen().SucceedMission();
    Advance(4);
    EXPECT_EQ(coins->Coin(), 1000);
    EXPECT_EQ(diamonds->Diamond(), 10);
    EXPECT_FALSE(levels->ActiveMission()->Completed);
    EXPECT_FALSE(Named("Canvas/SucceedPanel")->ActiveSelf());
    EXPECT_TRUE(Named("Canvas/FailedPanel")->ActiveSelf());
}

TEST_F(PlayScreenTest, AFailureAfterTheWinChangesNothing) {
    LogCapture log;
    LoadPlay();
    Screen().StartGame();
    Step(3);
    ASSERT_TRUE(KillTargetAndClaim());
    // Comes between the claim and the pay, when no coin has been added yet. The claim has already
    // settled the outcome, so neither a reason nor a video request follows.
    Screen().FailedMission(Enums::GameOverType::CitizenDead);
    RunBulletCamera();
    // Enough for both waits, 0.5 s until the pay and 3 s until the panel. The kill was no head
    // shot, so 1000 grows by 100.
    Advance(4);
    EXPECT_EQ(Screen().Settled(), Outcome::Won);
    EXPECT_EQ(scene.Fail->FailReasonText->GetText(), "");
    EXPECT_EQ(Count(log, "rewarded video requested"), 0u);
    EXPECT_EQ(coins->Coin(), 1100);
    EXPECT_TRUE(Named("Canvas/SucceedPanel")->ActiveSelf());
    EXPECT_FALSE(Named("Canvas/FailedPanel")->ActiveSelf());
}

TEST_F(PlayScreenTest, NoWinIsClaimedWhileATargetLivesAndNoneIsPaidUnclaimed) {
    LoadPlay();
    Screen().StartGame();
    Step(3);
    EXPECT_TRUE(Screen().IsThereAnyTargetAlive());
    EXPECT_FALSE(Screen().ClaimSuccess());
    // Nothing has been claimed, so this pays nothing and leaves the outcome at None; the real win
    // further down is still open.
    Screen().SucceedMission();
    EXPECT_EQ(coins->Coin(), 1000);
    EXPECT_EQ(Screen().Settled(), Outcome::None);
    ASSERT_TRUE(KillTargetAndClaim());
    EXPECT_FALSE(Screen().ClaimSuccess()); // claimed once
    Screen().SucceedMission();
    // A second call after the pay adds nothing: the balance is 1100, not 1200.
    Screen().SucceedMission();
    EXPECT_EQ(coins->Coin(), 1100);
}

TEST_F(PlayScreenTest, RestartSpendsAnEnergyAndReloadsOrOffersEnergy) {
    int popups = 0;
    // Stands in the popup's place and counts how often it is made; the counter is captured by
    // reference and outlives the scenes.
    const engine::Template popup([&popups](engine::Engine& en, GameObject*) {
        ++popups;
        return en.CreateObject("EnergyBuyPopup");
    });
    LoadPlay();
    Step();
    Screen().EnergyBuyPopup = popup;
    const int before = energy->Energy();
    const std::uint64_t loads = e.SceneLoadCount();
    Screen().RestartMissions();
    EXPECT_EQ(energy->Energy(), before - 1);
    Step();
    EXPECT_EQ(e.SceneLoadCount(), loads + 1);
    EXPECT_EQ(e.ActiveSceneName(), "PlayScene");
    EXPECT_EQ(popups, 0);

    energy->SetEnergy(0);
    // The popup was set on the screen that the reload has replaced, which is why it is assigned
    // afresh after this frame.
    Step();
    Screen().EnergyBuyPopup = popup; // the new scene's play screen
    Screen().RestartMissions();
    Step();
    EXPECT_EQ(popups, 1);
    // With no energy left the restart offers the popup instead: no scene is loaded and the energy
    // stays at 0 without going negative.
    EXPECT_EQ(e.SceneLoadCount(), loads + 1);
    EXPECT_EQ(energy->Energy(), 0);
}

// Pressed again before the reload (a load that takes frames, or another of the panel's buttons in the same
// frame): the first way out taken stands, and one mission costs one point.
TEST_F(PlayScreenTest, TheFirstWayOutOfThePanelStandsAndARetryCostsOnePoint) {
    // A row of button presses made within one frame. Spent is what they may cost together, and
    // Scene is where the first of them leads.
    struct Case {
        const char* Name;
        std::vector<void (PlayScreenController::*)()> Presses;
        int Spent;
        const char* Scene;
    };
    const Case cases[] = {
        {"retry, retry",
         {&PlayScreenController::RestartMissions, &PlayScreenController::RestartMissions},
         1,
         "PlayScene"},
        {"retry, missions",
         {&PlayScreenController::RestartMissions, &PlayScreenController::GoToMissionsScreen},
         1,
         "PlayScene"},
        {"weapons, retry",
         {&PlayScreenController::GoToWeaponsScreen, &PlayScreenController::RestartMissions},
         0,
         "WeaponScreen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        LoadPlay();
        Step();
        // Read anew for each case, because the energy spent by one case is still missing in the
        // next.
        const int before = energy->Energy();
        // No frame runs between presses, so the later one meets a way out already chosen. In the
        // third case the retry is turned away before it takes a point, hence 0.
        for (auto press : c.Presses)
            (Screen().*press)();
        Step();
        EXPECT_EQ(energy->Energy(), before - c.Spent);
        EXPECT_EQ(e.ActiveSceneName(), c.Scene);
    }
}

struct LeaveCase {
    const char* Scene;
    void (PlayScreenController::*Op)();
};

class LeaveTest : public PlayScreenTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveTest, ThePanelsButtonsLeaveWithTimeRunning) {
    LoadPlay();
    Advance(3); // frozen by the briefing
    (Screen().*GetParam().Op)();
    // Checked before the frame that changes the scene: the time scale is global, and a 0 left by
    // the briefing would be carried into the next screen.
    EXPECT_EQ(engine::Time::Scale(), 1);
    Step();
    EXPECT_EQ(e.ActiveSceneName(), GetParam().Scene);
}

INSTANTIATE_TEST_SUITE_P(
    , LeaveTest,
    ::testing::Values(LeaveCase{"MissionScreen", &PlayScreenController::GoToMissionsScreen},
                      LeaveCase{"WeaponScreen", &PlayScreenController::GoToWeaponsScreen}));

TEST_F(PlayScreenTest, RotateSpinsAHundredDegreesASecondOfGameTime) {
    LoadPlay();
    Screen().StartGame();
    GameObject* spinner = e.CreateObject("Spinner");
    spinner->AddComponent<Rotate>();
    Step();
    // Half a second at 100 degrees a second gives 50. The tolerance of 2 degrees is worth 0.02 s
    // and takes in the extra frame from Step.
    Advance(0.5);
    EXPECT_NEAR(spinner->LocalEulerAngles().y, 50, 2);
    // At scale 0 a real second adds no angle, which shows that the spin is tied to game time.
    engine::Time::SetScale(0);
    Advance(1);
    EXPECT_NEAR(spinner->LocalEulerAngles().y, 50, 2);
}

} // namespace
} // namespace game::testing_flow

namespace game::testing_flow {
namespace {

TEST_F(PlayScreenTest, ASteadyFrameOfPlayAllocatesNothing) {
    LevelLayout layout;
    layout.Spawns = {{15, 0, 15}, {-15, 0, 15}};
    layout.Initials = {{-10, 0, -10}, {10, 0, -10}, {0, 0, -12}};
    // The target speaks on the spot where it spawns, so it has no way to walk during the measured
    // frames.
    layout.Targets = {{{{{0, 0, -5}, A::Spawn}, {{0, 0, -5}, A::Speak}}, 0}};
    LoadPlay(layout);
    Screen().StartGame();
    scene.Zoom->SetValue(3); // the scope eases every frame
    // Lets the start of play settle, so that one-time allocations fall before the count begins.
    Advance(1);
    // The eye's visibility is handed to the cameras once, when its thread is done: before a steady frame.
    auto* controller = e.FindObjectOfType<GameController>();
    ASSERT_NE(controller, nullptr);
    controller->WaitForEyeVisibility();
    Step();
    engine::testing_core::AllocationCount count;
    // About three seconds of game time have passed at the end of this, well before the first
    // arrival at five; an arriving civilian would be built and would allocate.
    Advance(2); // between two arrivals of civilians
    // Stopped before Civilians() is called, whose returned vector would otherwise be counted too.
    // The three civilians found afterwards confirm that nobody arrived meanwhile.
    EXPECT_EQ(count.Stop(), 0u);
    EXPECT_EQ(Civilians().size(), 3u);
}

} // namespace
} // namespace game::testing_flow
