// Targets playing their routes: the steps, waits on game time, speaking until a shot, the final run and
// the escape; the timing check of a kill at the wrong moment; the picture-in-picture camera.
#include "tests/game/gameplay/FlowTestSupport.h"

namespace game::testing_flow {
namespace {

using engine::LogCapture;
using A = Enums::Action;

class TargetsTest : public FlowTest {
protected:
    // The play scene with one target on `route`, in play at once (no briefing freeze).
    TargetScript* Play(std::vector<StepLayout> route) {
        LevelLayout layout;
        layout.Targets = {{std::move(route), 0}};
        LoadPlay(layout);
        scene.Screen->StartGame();
        return Scripts()[0];
    }
    // Steps until `done` or `seconds` of game time have passed; true when done.
    template <class F>
    bool StepUntil(F done, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / Frame); ++i) {
            Step();
            if (done()) return true;
        }
        return false;
    }
};

TEST_F(TargetsTest, ALoneSpawnShowsTheTargetThenItEscapesOnTheNextFrame) {
    TargetScript* t = Play({{{4, 0, 2}, A::Spawn}});
    Step();
    ASSERT_TRUE(t->TargetObj);
    EXPECT_TRUE(t->TargetObj->ActiveSelf());
    EXPECT_FLOAT_EQ(t->TargetObj->Position().x, 4);
    EXPECT_FALSE(t->TargetEscaped);
    Step();
    EXPECT_TRUE(t->TargetEscaped);
    EXPECT_FALSE(t->TargetObj); // destroyed at the end of that frame
    EXPECT_EQ(scene.Screen->FailReason(), Enums::GameOverType::Escaped);
}

TEST_F(TargetsTest, AWalkingTargetChecksItsArrivalWithoutMeasuringItsPath) {
    TargetScript* t = Play({{{-15, 0, -15}, A::Spawn}, {{15, 0, 15}, A::Walk}, {{15, 0, 15}, A::Speak}});
    Step(3);
    ASSERT_EQ(t->actionData->Type, A::Walk);
    ASSERT_TRUE(t->NaviMesh->HasPath());
    const std::uint64_t before = nav->PathMeasureCount();
    Advance(3);
    EXPECT_EQ(t->actionData->Type, A::Walk);
    EXPECT_EQ(nav->PathMeasureCount(), before) << "every frame's arrival check measured the path";
}

TEST_F(TargetsTest, AWaitLastsItsTimeInGameTimeAndStandsStillWhileTimeIsFrozen) {
    TargetScript* t = Play({{{0, 0, -5}, A::Spawn}, {{0, 0, -5}, A::Wait, 4}, {{0, 0, 0}, A::Speak}});
    Step(2);
    ASSERT_EQ(t->actionData->Type, A::Wait);
    EXPECT_FALSE(t->CitizenScript->AnimatorC->GetBool("Walk"));
    Advance(2);
    scene.Screen->PauseMenu();
    Advance(20);
    EXPECT_EQ(t->actionData->Type, A::Wait);
    scene.Screen->StartGame();
    Advance(1.9);
    EXPECT_EQ(t->actionData->Type, A::Wait);
    Advance(0.2);
    EXPECT_EQ(t->actionData->Type, A::Speak);
}

TEST_F(TargetsTest, AWalkStepEndsOnArrivalAndTheNextStepFollows) {
    TargetScript* t = Play({{{0, 0, -5}, A::Spawn}, {{0, 0, 0}, A::Walk}, {{0, 0, 0}, A::Speak}});
    Step(2);
    ASSERT_EQ(t->actionData->Type, A::Walk);
    EXPECT_TRUE(t->IsWalking);
    EXPECT_FLOAT_EQ(t->NaviMesh->Speed, Citizen::WalkSpeed);
    ASSERT_TRUE(StepUntil([&] { return t->actionData->Type == A::Speak; }, 8));
    EXPECT_NEAR(t->TargetObj->Position().z, 0, 0.1);
}

TEST_F(TargetsTest, ASpeakerSpeaksUntilTheShotThenRunsToTheLastMarkerAndEscapes) {
    TargetScript* t =
        Play({{{0, 0, -5}, A::Spawn}, {{0, 0, -5}, A::Speak}, {{6, 0, -5}, A::Walk}, {{0, 0, 5}, A::Walk}});
    Advance(10);
    ASSERT_EQ(t->actionData->Type, A::Speak);
    EXPECT_TRUE(t->InAction);
    t->Escape();
    EXPECT_EQ(t->actionData->Type, A::Run); // the last marker now says Run
    EXPECT_EQ(t->NextActionIndex, 3);
    Step();
    EXPECT_FLOAT_EQ(t->NaviMesh->Speed, Citizen::RunSpeed);
    EXPECT_TRUE(t->CitizenScript->AnimatorC->GetBool("Escape"));
    EXPECT_NEAR(t->NaviMesh->Destination().z, 5, 0.01);
    ASSERT_TRUE(StepUntil([&] { return t->TargetEscaped; }, 6));
    EXPECT_EQ(scene.Screen->FailReason(), Enums::GameOverType::Escaped);
}

struct FinalRunCase {
    const char* Name;
    std::vector<StepLayout> Route;
    int FramesBeforeTheShot; // the step in progress when the shot comes
    Enums::Action Interrupted;
    int Shots; // one a frame
    friend void PrintTo(const FinalRunCase& c, std::ostream* os) { *os << c.Name; }
};

class TargetFinalRunTest : public TargetsTest, public ::testing::WithParamInterface<FinalRunCase> {};

// A shot sends the target running to its last marker, whatever step it was in: it leaves the game there
// and nowhere else, also when the wait the shot interrupted runs out half-way along the run.
TEST_P(TargetFinalRunTest, AShotTargetLeavesTheGameOnlyAtTheLastMarkerOfItsRoute) {
    const FinalRunCase& c = GetParam();
    TargetScript* t = Play(c.Route);
    Step(c.FramesBeforeTheShot);
    ASSERT_EQ(t->actionData->Type, c.Interrupted);
    for (int i = 0; i < c.Shots; ++i) {
        t->Escape();
        Step();
    }
    const Vec3 last = c.Route.back().At;
    Vec3 lastSeen = t->TargetObj->Position();
    bool gone = false;
    for (int i = 0; i < 8 * 60 && !gone; ++i) {
        Step();
        gone = t->TargetEscaped;
        if (!gone) lastSeen = t->TargetObj->Position();
    }
    ASSERT_TRUE(gone) << "the run to the last marker never ended";
    EXPECT_LT(glm::distance(Vec3(lastSeen.x, 0, lastSeen.z), last), 1.0f)
        << "left the game at " << lastSeen.x << ", " << lastSeen.z;
    EXPECT_EQ(scene.Screen->FailReason(), Enums::GameOverType::Escaped);
}

INSTANTIATE_TEST_SUITE_P(
    , TargetFinalRunTest,
    ::testing::Values(
        // The wait's 1 s ends long before the 20 units of the run are covered.
        FinalRunCase{"ShotWhileWaiting",
                     {{{0, 0, -5}, A::Spawn}, {{0, 0, -5}, A::Wait, 1}, {{0, 0, 15}, A::Walk}},
                     2,
                     A::Wait,
                     1},
        FinalRunCase{"ShotTwiceWhileWaiting",
                     {{{0, 0, -5}, A::Spawn}, {{0, 0, -5}, A::Wait, 1}, {{0, 0, 15}, A::Walk}},
                     2,
                     A::Wait,
                     2},
        // The shot turns the last marker's wait into the run's end.
        FinalRunCase{"ShotWhileWaitingOnARouteThatEndsInAWait",
                     {{{0, 0, -5}, A::Spawn},
                      {{0, 0, -5}, A::Wait, 1},
                      {{0, 0, 5}, A::Walk},
                      {{0, 0, 15}, A::Wait, 2}},
                     2,
                     A::Wait,
                     1},
        FinalRunCase{"ShotWhileWalking",
                     {{{0, 0, -5}, A::Spawn}, {{8, 0, -5}, A::Walk}, {{0, 0, 15}, A::Walk}},
                     3,
                     A::Walk,
                     1}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TimingCase {
    const char* Name;
    bool SpeakCanDie; // the step in progress when the body dies
    bool LastCanDie;  // the route's last marker, which the shot's Escape puts in its place
    bool Fails;
    friend void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.Name; }
};

class TargetTimingTest : public TargetsTest, public ::testing::WithParamInterface<TimingCase> {};

// The shot's order: the hit, then (no living target left) the claim of the win, then Escape on every target.
TEST_P(TargetTimingTest, TheLastKillIsJudgedByTheStepInProgress) {
    const TimingCase& c = GetParam();
    TargetScript* t = Play({{{0, 0, -5}, A::Spawn},
                            {{0, 0, -5}, A::Speak, 0, c.SpeakCanDie},
                            {{0, 0, 5}, A::Run, 0, c.LastCanDie}});
    Step(3);
    ASSERT_EQ(t->actionData->Type, A::Speak);
    t->CitizenScript->Hit(false, false);
    ASSERT_TRUE(t->CitizenScript->IsDead);
    EXPECT_EQ(scene.Screen->ClaimSuccess(), !c.Fails);
    t->Escape();
    Step(3);
    EXPECT_EQ(scene.Screen->Settled(),
              c.Fails ? PlayScreenController::Outcome::Failed : PlayScreenController::Outcome::Won);
    if (c.Fails) {
        EXPECT_EQ(scene.Screen->FailReason(), Enums::GameOverType::Timing);
    }
}

// A kill that is not the last: the shot's Escape comes right after the hit, before any frame.
TEST_P(TargetTimingTest, AnEarlierKillIsJudgedByTheStepInProgressOnTheNextFrame) {
    const TimingCase& c = GetParam();
    LevelLayout layout;
    layout.Targets = {{{{{0, 0, -5}, A::Spawn},
                        {{0, 0, -5}, A::Speak, 0, c.SpeakCanDie},
                        {{0, 0, 5}, A::Run, 0, c.LastCanDie}},
                       0},
                      {{{{3, 0, -5}, A::Spawn}, {{3, 0, -5}, A::Speak}}, 1}};
    LoadPlay(layout);
    scene.Screen->StartGame();
    Step(3);
    TargetScript* t = Scripts()[0];
    t->CitizenScript->Hit(false, false);
    EXPECT_TRUE(scene.Screen->IsThereAnyTargetAlive());
    for (TargetScript* s : Scripts())
        s->Escape();
    Step();
    EXPECT_EQ(scene.Screen->Settled(),
              c.Fails ? PlayScreenController::Outcome::Failed : PlayScreenController::Outcome::None);
    EXPECT_EQ(t->TimingReported, c.Fails);
}

INSTANTIATE_TEST_SUITE_P(, TargetTimingTest,
                         ::testing::Values(TimingCase{"ForbiddenStepAllowedLast", false, true, true},
                                           TimingCase{"AllowedStepForbiddenLast", true, false, false},
                                           TimingCase{"BothAllowed", true, true, false},
                                           TimingCase{"BothForbidden", false, false, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TargetsTest, TimingIsReportedOncePerTarget) {
    LogCapture log;
    TargetScript* t = Play({{{0, 0, -5}, A::Spawn}, {{0, 0, -5}, A::Speak, 0, false}});
    Step(3);
    t->CitizenScript->Hit(false, false);
    Step(5);
    EXPECT_TRUE(t->TimingReported);
    EXPECT_TRUE(t->CheckTiming()); // still a broken rule, but not reported again
    size_t requests = 0;
    for (const engine::LogLine& line : log.Lines())
        requests += line.Text == "rewarded video requested";
    EXPECT_EQ(requests, 1u);
}

TEST_F(TargetsTest, TheTargetCameraLooksBackAtTheFirstActiveTargetsFace) {
    TargetScript* t = Play({{{2, 0, -5}, A::Spawn}, {{2, 0, -5}, A::Speak}});
    GameObject* cam = e.FindWithTag(TargetCamTag);
    auto* script = cam->GetComponent<TargetCamScript>();
    Step(3);
    ASSERT_EQ(script->Target.Get(), t->TargetObj.Get());
    t->TargetObj->SetEulerAngles({0, 90, 0});
    Step();
    const Vec3 p = cam->Position();
    const Vec3 body = t->TargetObj->Position();
    // Local (0, 1, 2.3) of a body facing +X.
    EXPECT_NEAR(p.x, body.x + 2.3f, 1e-3);
    EXPECT_NEAR(p.y, body.y + 1, 1e-3);
    EXPECT_NEAR(p.z, body.z, 1e-3);
    EXPECT_NEAR(cam->EulerAngles().y, 270, 1e-2);
    engine::Destroy(t->TargetObj.Get());
    Step(2);
    EXPECT_FALSE(script->Target);
}

} // namespace
} // namespace game::testing_flow
