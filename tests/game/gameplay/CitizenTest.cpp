// Civilians and target bodies: the walk to a spawn point and the vanishing there, hits and health, the
// death slide on game time, and what a dead civilian reports.
#include "tests/game/gameplay/FlowTestSupport.h"

namespace game::testing_flow {
namespace {

using engine::LogCapture;
using engine::LogLevel;

// Adds a walking civilian and a log counter to the flow tests. The boolean arguments of Hit and
// Death say whether the shot came from behind and, for Hit, whether the second one marks a head
// shot.
class CitizenTest : public FlowTest {
protected:
    // The play scene in play (no briefing freeze) with one civilian at `at` walking to `spawn`.
    Citizen* PlayWithCivilian(Vec3 at = {-5, 0, 5}, Vec3 spawn = {15, 0, 15}) {
        // The layout keeps its default target, so a target body is built beside the civilian. The
        // result is null unless exactly one civilian is found after the two frames, so callers
        // that need one must check it.
        LevelLayout layout;
        layout.Spawns = {spawn};
        layout.Initials = {at};
        LoadPlay(layout);
        scene.Screen->StartGame();
        Step(2);
        const std::vector<Citizen*> civilians = Civilians();
        return civilians.size() == 1 ? civilians[0] : nullptr;
    }
    // Counts matching lines, not matches: a line holding the text twice adds one.
    size_t Count(const LogCapture& log, const std::string& text) const {
        size_t n = 0;
        for (const engine::LogLine& line : log.Lines())
            n += line.Text.find(text) != std::string::npos;
        return n;
    }
};

// HealthAfter can be negative, since health is not held at zero. PrintTo lets GoogleTest name a
// failing case as, for example, "M24 x2".
struct HitCase {
    const char* Rifle;
    int Hits;
    std::int32_t HealthAfter;
    bool Dead;
    friend void PrintTo(const HitCase& c, std::ostream* os) { *os << c.Rifle << " x" << c.Hits; }
};

class CitizenHitTest : public CitizenTest, public ::testing::WithParamInterface<HitCase> {};

// Bodies start at 100 health. The Dragunov's 100 damage leaves 0, which already counts as dead;
// the M24's 60 leaves 40 and then -20.
TEST_P(CitizenHitTest, EachHitTakesTheSelectedRiflesDamage) {
    const HitCase& c = GetParam();
    // Selected before the scene loads, so the whole mission is set up with this rifle.
    weapons->SelectWeapon(c.Rifle);
    LoadPlay();
    Step();
    Citizen* body = TargetBody();
    ASSERT_NE(body, nullptr);
    for (int i = 0; i < c.Hits; ++i)
        body->Hit(false, false);
    EXPECT_EQ(body->Health, c.HealthAfter);
    EXPECT_EQ(body->IsDead, c.Dead);
}

INSTANTIATE_TEST_SUITE_P(, CitizenHitTest,
                         ::testing::Values(HitCase{"Dragunov SVD", 1, 0, true}, HitCase{"M24", 1, 40, false},
                                           HitCase{"M24", 2, -20, true}));

TEST_F(CitizenTest, ACivilianWalksToASpawnPointAndVanishesThere) {
    Citizen* c = PlayWithCivilian({-5, 0, 5}, {-5, 0, 9});
    ASSERT_NE(c, nullptr);
    // A Ref turns false once its object is destroyed, whereas the plain pointer `c` would dangle,
    // so the vanishing is read through the Ref.
    engine::Ref<GameObject> body = c->Object();
    EXPECT_TRUE(c->AnimatorC->GetBool("Walk"));
    Advance(1.5);
    EXPECT_TRUE(body); // 4 units at 1.5 a second: still on its way
    Advance(3);
    EXPECT_FALSE(body);
}

TEST_F(CitizenTest, AWalkingCivilianChecksItsArrivalWithoutMeasuringItsPath) {
    Citizen* c = PlayWithCivilian({-15, 0, -15}, {15, 0, 15});
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->NavMesh->HasPath());
    // The count runs on for the navigation system's whole life, so the test compares it before and
    // after. It is taken once the path exists, which leaves out whatever laying the path cost.
    const std::uint64_t before = nav->PathMeasureCount();
    Advance(3); // 4.5 of some 42 units
    EXPECT_TRUE(c->NavMesh->HasPath());
    EXPECT_EQ(nav->PathMeasureCount(), before) << "every frame's arrival check measured the path";
}

// The helper's result is ignored: the civilian may be gone before its two frames are over, which
// gives null.
TEST_F(CitizenTest, ACivilianCreatedOnItsOwnSpawnPointVanishesAtOnce) {
    PlayWithCivilian({15, 0, 15}, {15, 0, 15});
    Step(3);
    EXPECT_TRUE(Civilians().empty());
    // An empty list would also fit a civilian that was never created. Two built bodies, the
    // target's and the civilian's, rule that out.
    EXPECT_EQ(bodiesBuilt, 2); // it was made
}

TEST_F(CitizenTest, APanickingCivilianKeepsItsDestinationAndStillVanishesOnArrival) {
    Citizen* c = PlayWithCivilian({-5, 0, 5}, {-5, 0, 14});
    ASSERT_NE(c, nullptr);
    engine::Ref<GameObject> body = c->Object();
    c->RunForestRun();
    EXPECT_FLOAT_EQ(c->NavMesh->Speed, Citizen::RunSpeed);
    EXPECT_TRUE(c->AnimatorC->GetBool("Escape"));
    EXPECT_FALSE(c->AnimatorC->GetBool("Walk"));
    EXPECT_NEAR(c->NavMesh->Destination().z, 14, 0.01);
    // Running takes 2.5 s for the way. At the walking speed of 1.5 the body would have covered
    // about 6 of the 9 units by now, so its absence also shows that the speed took effect.
    Advance(4); // 9 units at 3.6 a second
    EXPECT_FALSE(body);
}

// Targets use the same Citizen component as civilians, but their route comes from their script, so
// the component must not pick a spawn point or remove the body by itself.
TEST_F(CitizenTest, TargetBodiesDoNotChooseADestination) {
    LoadPlay();
    Step(3);
    Citizen* body = TargetBody();
    EXPECT_FALSE(body->Dest);
    EXPECT_FALSE(body->AnimatorC->GetBool("Walk"));
    EXPECT_TRUE(body->Object()); // and nobody removes it
}

// Flag is the animator parameter that the death must set, Other the one that must stay clear.
struct FallCase {
    bool IsBack;
    const char* Flag;
    const char* Other;
};

class CitizenFallTest : public CitizenTest, public ::testing::WithParamInterface<FallCase> {};

TEST_P(CitizenFallTest, ABodyShotFromBehindFallsForwards) {
    Citizen* c = PlayWithCivilian();
    ASSERT_NE(c, nullptr);
    c->Death(GetParam().IsBack, false);
    EXPECT_TRUE(c->AnimatorC->GetBool(GetParam().Flag));
    EXPECT_FALSE(c->AnimatorC->GetBool(GetParam().Other));
    // A live agent could go on moving the body along its path during the slide.
    EXPECT_FALSE(c->NavMesh->Enabled());
}

INSTANTIATE_TEST_SUITE_P(, CitizenFallTest,
                         ::testing::Values(FallCase{true, "DeathF", "DeathB"},
                                           FallCase{false, "DeathB", "DeathF"}));

TEST_F(CitizenTest, TheDeathSlideRunsOnGameTimeFromTheDeathHeightToTheGround) {
    Citizen* c = PlayWithCivilian();
    ASSERT_NE(c, nullptr);
    GameObject* body = c->Object();
    Step();
    body->SetPosition({2, 1.15f, 3});
    c->Death(false, false);
    Step(); // the agent stands: nothing else moves the body now
    // The slide is timed from DeathTime, so the expected height is the death height less one unit
    // for each second of game time since then.
    const double start = c->DeathTime;
    EXPECT_NEAR(body->Position().y, 1.15 - (engine::Time::GameTime() - start), 1e-3);
    engine::Time::SetScale(0); // the bullet camera: the slide stands still
    const float frozen = body->Position().y;
    // Two real seconds would be enough to finish the slide of 1.15 units if it ran on real time.
    Advance(2);
    EXPECT_FLOAT_EQ(body->Position().y, frozen);
    engine::Time::SetScale(1);
    Advance(0.5);
    EXPECT_NEAR(body->Position().y, 1.15 - (engine::Time::GameTime() - start), 1e-3);
    // With the half second before it, over 1.5 s of game time have passed, more than the 1.15 s
    // needed; the height stops at 0 and x and z keep their values.
    Advance(1);
    EXPECT_FLOAT_EQ(body->Position().y, 0);
    EXPECT_FLOAT_EQ(body->Position().x, 2);
    EXPECT_FLOAT_EQ(body->Position().z, 3);
}

// With a death height of 0 there is no way to slide. The position is compared exactly at five
// moments over 1.5 s, so even a small drift or a dip below the ground would fail.
TEST_F(CitizenTest, ABodyOnTheGroundDoesNotMoveInItsSlide) {
    Citizen* c = PlayWithCivilian();
    ASSERT_NE(c, nullptr);
    GameObject* body = c->Object();
    Step();
    body->SetPosition({2, 0, 3});
    c->Death(true, false);
    for (int i = 0; i < 5; ++i) {
        Advance(0.3);
        EXPECT_EQ(body->Position(), Vec3(2, 0, 3));
    }
}

TEST_F(CitizenTest, AKilledCivilianFailsTheMissionOnce) {
    // The capture starts before the scene loads, so a request made at any point of the mission is
    // counted.
    LogCapture log;
    Citizen* c = PlayWithCivilian();
    ASSERT_NE(c, nullptr);
    c->Hit(false, false);
    EXPECT_TRUE(c->IsDead);
    EXPECT_EQ(scene.Screen->Settled(), PlayScreenController::Outcome::Failed);
    EXPECT_EQ(scene.Screen->FailReason(), Enums::GameOverType::CitizenDead);
    EXPECT_EQ(scene.Fail->FailReasonText->GetText(), "A civilian died");
    EXPECT_EQ(Count(log, "rewarded video requested"), 1u);
}

TEST_F(CitizenTest, ADeadCivilianHitAgainSlidesAgainButReportsNothingMore) {
    LogCapture log;
    Citizen* c = PlayWithCivilian();
    ASSERT_NE(c, nullptr);
    GameObject* body = c->Object();
    Step();
    body->SetPosition({2, 1, 3});
    c->Hit(false, false);
    // The slide from a height of 1 lasts one second, so the body lies on the ground well before
    // the second hit.
    Advance(2);
    ASSERT_FLOAT_EQ(body->Position().y, 0);
    // Lifted (by whatever) and hit again: the slide restarts from where it lies.
    body->SetPosition({2, 0.8f, 3});
    c->Hit(true, false);
    EXPECT_TRUE(c->AnimatorC->GetBool("DeathF"));
    Step();
    // One frame into the new slide the height is still near 0.8. Had the slide kept the first
    // death's time, over two seconds old, the body would be at 0 already.
    EXPECT_GT(body->Position().y, 0.5f);
    Advance(1.2);
    EXPECT_FLOAT_EQ(body->Position().y, 0);
    // One outcome: one reason, one panel routine, one video request.
    EXPECT_EQ(Count(log, "rewarded video requested"), 1u);
    // The failed panel comes up by a routine that needs some time, so the test waits before
    // looking for it.
    Advance(3);
    EXPECT_TRUE(scene.Screen->FailedPanel->ActiveSelf());
}

// The head-shot bonus is recorded on the success panel by the hit itself, whoever was hit. The
// civilian's death still settles the mission as failed.
TEST_F(CitizenTest, AHeadShotCivilianFixesTheBonusButTheMissionFails) {
    Citizen* c = PlayWithCivilian();
    ASSERT_NE(c, nullptr);
    c->Hit(false, true);
    EXPECT_EQ(scene.Success->headshot, PlayScreenController::HeadShotBonus);
    EXPECT_EQ(scene.Success->HeadShotRewardText->GetText(), "25");
    EXPECT_EQ(scene.Screen->Settled(), PlayScreenController::Outcome::Failed);
}

} // namespace
} // namespace game::testing_flow
