// Agents on a street around a building block, stepped by the fixed-step clock.
#include "engine/nav/Navigation.h"

#include "engine/core/Log.h"
#include "tests/engine/core/AllocationCount.h"
#include "tests/engine/nav/NavTestSupport.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iterator>
#include <recastnavigation/DetourAlloc.h>
#include <string>
#include <vector>

namespace engine::testing_nav {
namespace {

// Tests pass this as the step length, so 60 steps make one second: an agent at 3.5 units a second
// covers at most about 0.058 units in each.
constexpr double Frame = 1.0 / 60.0;

// GoogleTest builds a new fixture for each test, so every test starts with its own engine and a
// street whose mesh is already built. Agents added by one test cannot crowd or delay those of
// another.
class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        nav_ = engine_.AddSystem<NavigationSystem>();
        // The walkable objects must exist before Build, because the mesh is made from what the
        // engine holds at that moment. A failed assertion in SetUp keeps the test body from
        // running without a mesh.
        MakeTestStreet(engine_);
        ASSERT_TRUE(nav_->Build(engine_));
    }

    // The engine owns the object and the agent, so the returned pointer is good only until the
    // object is destroyed. The tests step once after this, before sending the agent off, so that
    // it can take its place in the crowd.
    NavMeshAgent* MakeAgent(Vec3 at, float speed = 3.5f) {
        GameObject* o = engine_.CreateObject("Walker");
        o->SetPosition(at);
        auto* a = o->AddComponent<NavMeshAgent>();
        a->Speed = speed;
        return a;
    }

    // Steps until the agent has arrived; the number of frames it took, or -1 past `limit`.
    int StepUntilArrived(const NavMeshAgent& a, int limit = 60 * 60) {
        // The step comes before the check, so the result is at least 1 even for an agent that
        // needs no walk. The default limit of 3600 frames is a minute, while 30 units at 3.5 a
        // second take under nine seconds.
        for (int i = 1; i <= limit; ++i) {
            engine_.Step(Frame);
            if (Arrived(a)) return i;
        }
        return -1;
    }

    // Height is left out, so a small gap between the mesh surface and the ground does not count as
    // distance.
    static float Flat(Vec3 a, Vec3 b) { return glm::length(Vec2(a.x - b.x, a.z - b.z)); }

    Engine engine_;
    // Points to the system that AddSystem made in engine_; the fixture does not delete it.
    NavigationSystem* nav_ = nullptr;
};

struct ArrivalCase {
    // Also becomes the suffix of the test's name, so it must be unique within the list and hold
    // only characters GoogleTest accepts there.
    const char* Name;
    Vec3 Start;
    Vec3 Destination;
    float StoppingDistance;
    // GoogleTest finds this by argument lookup and prints the name; without it a failure would
    // show the raw bytes of the struct.
    friend void PrintTo(const ArrivalCase& c, std::ostream* os) { *os << c.Name; }
};

class NavigationArrivalTest : public NavigationTest, public ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(NavigationArrivalTest, ArrivalBecomesTrueAndStaysTrue) {
    const ArrivalCase& c = GetParam();
    NavMeshAgent* a = MakeAgent(c.Start);
    a->StoppingDistance = c.StoppingDistance;
    // Lets the agent join the crowd before it is sent anywhere.
    engine_.Step(Frame);
    ASSERT_TRUE(a->SetDestination(c.Destination));
    // Arrived asks about a pending path first, so this holds even where the destination is the
    // agent's own start and the distance is zero.
    EXPECT_FALSE(Arrived(*a)) << "a path was just asked for";

    const float straight = Flat(c.Start, c.Destination);
    const int frames = StepUntilArrived(*a);
    ASSERT_GE(frames, 0) << "never arrived";
    // Arriving took about as long as the walk at 3.5 units a second, not a frame when it was far.
    EXPECT_GE(frames * Frame, (straight - c.StoppingDistance) / 3.5 * 0.9);
    const float left = Flat(a->Object()->Position(), c.Destination);
    // The tolerance is needed because the stopping distance may be 0, and a walker seldom ends on
    // the exact point.
    EXPECT_LE(left, c.StoppingDistance + NavMeshAgent::ArrivalTolerance);
    // An agent that starts within its stopping distance has no walk to cut short: with a distance
    // of 0.5 and 0 units left, the lower bound of 0.3 would fail.
    if (straight > c.StoppingDistance) {
        EXPECT_GE(left, c.StoppingDistance - 0.2f) << "it walked on past its stopping distance";
    }
    // The comparison is exact because Arrived itself asks for a squared speed of exactly zero
    // while a path is still held.
    EXPECT_EQ(a->Velocity(), Vec3(0));

    const Vec3 standing = a->Object()->Position();
    // Three seconds of standing, checked every frame, so that one flicker of the answer is enough
    // to fail.
    for (int i = 0; i < 180; ++i) {
        engine_.Step(Frame);
        ASSERT_TRUE(Arrived(*a)) << "no longer arrived " << i << " frames later";
    }
    EXPECT_LT(glm::length(a->Object()->Position() - standing), 1e-4f) << "a standing agent drifted";
}

// The far cases run along z = 6, clear of the block, which ends at z = 3. AroundTheBlock runs
// along z = 0 and must go round it. The last two start on their destination, where only the
// pending path keeps arrival from being reported at once.
INSTANTIATE_TEST_SUITE_P(
    Nav, NavigationArrivalTest,
    ::testing::Values(ArrivalCase{"FarExact", {-15, 0, 6}, {15, 0, 6}, 0},
                      ArrivalCase{"FarWithStoppingDistance", {-15, 0, 6}, {15, 0, 6}, 1.5f},
                      ArrivalCase{"AroundTheBlock", {-8, 0, 0}, {8, 0, 0}, 0.3f},
                      ArrivalCase{"OwnStartExact", {-15, 0, 6}, {-15, 0, 6}, 0},
                      ArrivalCase{"OwnStartWithStoppingDistance", {-15, 0, 6}, {-15, 0, 6}, 0.5f}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(NavigationTest, AFarDestinationIsNotArrivedAtHalfway) {
    NavMeshAgent* a = MakeAgent({-15, 0, 6});
    engine_.Step(Frame);
    ASSERT_TRUE(a->SetDestination({15, 0, 6}));
    // Four seconds at 3.5 units a second cover at most 14 of the 30 units, so the agent is in
    // mid-walk at full speed.
    engine_.Advance(4.0, Frame);
    EXPECT_FALSE(Arrived(*a));
    EXPECT_TRUE(a->HasPath());
    EXPECT_NEAR(glm::length(a->Velocity()), 3.5f, 0.2f);
    // The line z = 6 misses the block, so the path is straight and its length can be compared with
    // the plain distance.
    EXPECT_NEAR(a->RemainingDistance(), Flat(a->Object()->Position(), {15, 0, 6}), 0.3f);
}

TEST_F(NavigationTest, PathIsPendingRightAfterADestinationIsSet) {
    NavMeshAgent* a = MakeAgent({-15, 0, 6});
    engine_.Step(Frame);
    EXPECT_FALSE(a->PathPending());
    EXPECT_FALSE(a->HasPath());

    ASSERT_TRUE(a->SetDestination({15, 0, -6}));
    // Setting a destination only asks for a path; planning waits for the next step. Until then
    // there is no path to follow.
    EXPECT_TRUE(a->PathPending());
    EXPECT_FALSE(a->HasPath());
    // Infinity keeps an agent with a pending path outside every finite bound, so unfinished
    // planning cannot look like arrival.
    EXPECT_TRUE(std::isinf(a->RemainingDistance()));

    engine_.Step(Frame);
    EXPECT_FALSE(a->PathPending());
    EXPECT_TRUE(a->HasPath());
    // The straight line is about 32.3 units and passes through the block; going round a corner
    // makes it a little over 33, so 40 leaves room for a path that is not quite the shortest.
    EXPECT_LT(a->RemainingDistance(), 40.0f);
}

// Where an agent stands in its walk when its remaining distance is asked about.
struct RemainingCase {
    const char* Name;
    Vec3 Start, Destination;
    // Serves the agent and is also one of the bounds asked about, since that is the bound Arrived
    // uses.
    float StoppingDistance;
    // Brings the agent (made at Start and stepped once) to the moment of the question.
    void (*Bring)(Engine&, NavMeshAgent&, Vec3 destination);
    friend void PrintTo(const RemainingCase& c, std::ostream* os) { *os << c.Name; }
};

class NavigationRemainingTest : public NavigationTest, public ::testing::WithParamInterface<RemainingCase> {};

// Each case brings an agent to a different state, then the yes-or-no question and the measured
// distance must agree for a spread of bounds. This lets the cheap check stand in for the measured
// one.
TEST_P(NavigationRemainingTest, AtMostAnswersAsTheMeasuredDistanceDoes) {
    const RemainingCase& c = GetParam();
    NavMeshAgent* a = MakeAgent(c.Start);
    a->StoppingDistance = c.StoppingDistance;
    engine_.Step(Frame);
    // A fatal assertion inside Bring returns only from that lambda. The checks below still run,
    // and the test is still marked as failed.
    c.Bring(engine_, *a, c.Destination);

    // Asked before the distance is measured (so the cheap answer is the one tested), against bounds
    // on both sides of the straight line and of the path.
    const float straight = glm::length(a->Destination() - a->Object()->Position());
    // BehindTheBlock shows why the bounds lie close together: the straight line is about 11 and
    // the path round the corners at least 14.6, so 11.5 and 14 pass the straight line and must
    // still be answered with no. The last bound, 1e6, must be refused while the distance is
    // infinite.
    const float bounds[] = {0, c.StoppingDistance, straight * 0.5f, straight + 0.5f, straight + 3, 1e6f};
    bool atMost[std::size(bounds)];
    for (std::size_t i = 0; i < std::size(bounds); ++i)
        atMost[i] = a->RemainingDistanceAtMost(bounds[i]);
    const float remaining = a->RemainingDistance();
    for (std::size_t i = 0; i < std::size(bounds); ++i)
        EXPECT_EQ(atMost[i], remaining <= bounds[i])
            << "within " << bounds[i] << " of a remaining " << remaining;
    // The bound is inclusive. This holds for an infinite distance too, since infinity is not
    // greater than itself.
    EXPECT_EQ(a->RemainingDistanceAtMost(remaining), true);
    // Scaling 0 or infinity by 0.999 changes nothing, so the bound would equal the distance and
    // the right answer would be yes.
    if (std::isfinite(remaining) && remaining > 0) {
        EXPECT_FALSE(a->RemainingDistanceAtMost(remaining * 0.999f));
    }
}

// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// the case.
INSTANTIATE_TEST_SUITE_P(
    Nav, NavigationRemainingTest,
    ::testing::Values(
        RemainingCase{"NeverSent", {-15, 0, 6}, {15, 0, 6}, 0.5f, [](Engine&, NavMeshAgent&, Vec3) {}},
        RemainingCase{"Pending",
                      {-15, 0, 6},
                      {15, 0, 6},
                      0.5f,
                      [](Engine&, NavMeshAgent& a, Vec3 d) { ASSERT_TRUE(a.SetDestination(d)); }},
        RemainingCase{"OnItsWay",
                      {-15, 0, 6},
                      {15, 0, 6},
                      0.5f,
                      [](Engine& e, NavMeshAgent& a, Vec3 d) {
                          ASSERT_TRUE(a.SetDestination(d));
                          e.Advance(2.0, Frame);
                      }},
        // Straight through the block it is 10 units; the path goes round it.
        RemainingCase{"BehindTheBlock",
                      {-5.5f, 0, 0},
                      {5.5f, 0, 0},
                      0.5f,
                      [](Engine& e, NavMeshAgent& a, Vec3 d) {
                          ASSERT_TRUE(a.SetDestination(d));
                          // Enough steps for the path to be planned, yet so few that the agent has
                          // hardly moved and the block still lies between it and its destination.
                          e.StepFrames(2, Frame);
                          ASSERT_TRUE(a.HasPath());
                      }},
        RemainingCase{"JustArrived",
                      {-15, 0, 6},
                      {-12, 0, 6},
                      0.5f,
                      [](Engine& e, NavMeshAgent& a, Vec3 d) {
                          ASSERT_TRUE(a.SetDestination(d));
                          // StepUntilArrived belongs to the fixture and cannot be called from
                          // here, so the loop has its own limit of 600 frames, ten seconds for a
                          // walk of 3 units.
                          for (int i = 0; i < 600 && !Arrived(a); ++i)
                              e.Step(Frame);
                          ASSERT_TRUE(Arrived(a));
                      }},
        RemainingCase{"DestinationChangedAfterArriving",
                      {-15, 0, 6},
                      {15, 0, -6},
                      0.5f,
                      [](Engine& e, NavMeshAgent& a, Vec3 d) {
                          // A short walk of 2 units is finished first, so an answer left over from
                          // that arrival would show up against the new, far destination.
                          ASSERT_TRUE(a.SetDestination({-13, 0, 6}));
                          for (int i = 0; i < 600 && !Arrived(a); ++i)
                              e.Step(Frame);
                          ASSERT_TRUE(Arrived(a));
                          ASSERT_TRUE(a.SetDestination(d));
                          e.StepFrames(3, Frame);
                      }},
        RemainingCase{"DestinationChangedOnTheWay",
                      {-15, 0, 6},
                      {-15, 0, -6},
                      0.5f,
                      [](Engine& e, NavMeshAgent& a, Vec3 d) {
                          ASSERT_TRUE(a.SetDestination({15, 0, 6}));
                          e.Advance(1.0, Frame);
                          // The new destination replaces one whose path is already being walked,
                          // so the answer must follow the second path and not the first.
                          ASSERT_TRUE(a.SetDestination(d));
                          e.StepFrames(2, Frame);
                      }},
        RemainingCase{"Disabled",
                      {-15, 0, 6},
                      {15, 0, 6},
                      0.5f,
                      [](Engine& e, NavMeshAgent& a, Vec3 d) {
                          ASSERT_TRUE(a.SetDestination(d));
                          e.Advance(1.0, Frame);
                          // Disabling in mid-walk takes the path away; both ways of asking must
                          // still agree afterwards.
                          a.SetEnabled(false);
                          e.Step(Frame);
                      }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(NavigationTest, BehindTheBlockTheCheapCheckStillMeasuresThePath) {
    // The straight line is short enough to pass the bound, the path is not: the check must measure.
    NavMeshAgent* a = MakeAgent({-5.5f, 0, 0});
    engine_.Step(Frame);
    ASSERT_TRUE(a->SetDestination({5.5f, 0, 0}));
    engine_.StepFrames(2, Frame);
    const float straight = glm::length(a->Destination() - a->Object()->Position());
    // Read just before the one call under test, so the difference counts that call alone.
    const std::uint64_t before = nav_->PathMeasureCount();
    // The bound is about 13: more than the straight 11, less than the path of at least 14.6. The
    // straight line cannot settle the question, so exactly one measurement is due.
    EXPECT_FALSE(a->RemainingDistanceAtMost(straight + 2));
    EXPECT_EQ(nav_->PathMeasureCount(), before + 1);
    // Comes after the count is compared, since asking for the distance may measure as well.
    EXPECT_GT(a->RemainingDistance(), straight + 2);
}

TEST_F(NavigationTest, ArrivalChecksOfAgentsFarFromTheirEndsMeasureNoPath) {
    std::vector<NavMeshAgent*> agents;
    // The agents start 0.9 apart from z = -9 to 8.1 and head for the mirrored z on the far side,
    // so their ways cross around the block.
    for (int i = 0; i < 20; ++i) {
        agents.push_back(MakeAgent({-18, 0, -9 + static_cast<float>(i) * 0.9f}, 1.5f));
        agents.back()->StoppingDistance = 0.5f;
    }
    engine_.Step(Frame);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(
            agents[static_cast<std::size_t>(i)]->SetDestination({18, 0, 9 - static_cast<float>(i) * 0.9f}));
    engine_.StepFrames(3, Frame);
    const std::uint64_t before = nav_->PathMeasureCount();
    // Two seconds at 1.5 units a second are at most 3 of the 36 units or more ahead. The straight
    // line alone then rules out a stopping distance of 0.5, and no path needs measuring.
    for (int frame = 0; frame < 120; ++frame) {
        engine_.Step(Frame);
        for (NavMeshAgent* a : agents)
            ASSERT_FALSE(Arrived(*a));
    }
    EXPECT_EQ(nav_->PathMeasureCount(), before) << "a frame's arrival checks measured paths";
    for (NavMeshAgent* a : agents)
        EXPECT_TRUE(a->HasPath());
}

TEST_F(NavigationTest, TheCrowdHoldsAsManyAsTheLevelAsksAndRefusesTheNextWithALogLine) {
    // More than the default, so a Build that ignored the requested capacity would fail here.
    constexpr int asked = NavigationSystem::DefaultCapacity + 44;
    ASSERT_TRUE(nav_->Build(engine_, asked));
    EXPECT_EQ(nav_->CrowdCapacity(), asked);
    std::vector<NavMeshAgent*> agents;
    // The upper limit is inclusive, which makes one agent too many, and the last one made is the
    // one left out. Columns repeat every 50 agents, and the integer division picks the row.
    for (int i = 0; i <= asked; ++i)
        agents.push_back(MakeAgent(
            {-19.5f + 0.7f * static_cast<float>(i % 50), 0, -9.5f + 0.9f * static_cast<float>(i / 50)}));
    // Starts before the first step, because agents join the crowd, and are turned away, while the
    // engine steps.
    LogCapture log;
    engine_.StepFrames(3, Frame);
    EXPECT_EQ(nav_->ActiveAgentCount(), asked);
    for (int i = 0; i < asked; ++i)
        ASSERT_TRUE(agents[static_cast<std::size_t>(i)]->IsOnNavMesh()) << "agent " << i;
    EXPECT_FALSE(agents.back()->IsOnNavMesh());
    EXPECT_FALSE(agents.back()->SetDestination({15, 0, 8}));
    // Three steps pass with the last agent still waiting, yet the refusal is logged once and not
    // on each step.
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "crowd is full (" + std::to_string(asked) + " agents"));
}

TEST_F(NavigationTest, ACrowdBeyondTheMostABuildMayAskForIsLoggedAndBroughtWithin) {
    struct Case {
        int Asked, Holds;
    };
    // Out-of-range requests are brought to the nearest end: one above the maximum gives the
    // maximum, 0 gives 1. Build succeeds in both cases.
    for (const Case c :
         {Case{NavigationSystem::MaxCapacity + 1, NavigationSystem::MaxCapacity}, Case{0, 1}}) {
        // A new capture for each round keeps one case's warning from satisfying the next. The
        // message names the number asked for, not the one used.
        LogCapture log;
        EXPECT_TRUE(nav_->Build(engine_, c.Asked));
        EXPECT_EQ(nav_->CrowdCapacity(), c.Holds);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "a crowd of " + std::to_string(c.Asked) + " agents"));
    }
}

TEST_F(NavigationTest, SetDestinationAwayFromTheMeshIsRefused) {
    NavMeshAgent* a = MakeAgent({-15, 0, 6});
    engine_.Step(Frame);
    ASSERT_TRUE(a->SetDestination({15, 0, 6}));
    engine_.Step(Frame);
    // Read back from the agent, since the stored point need not match the requested one to the
    // last bit and the comparison below is exact.
    const Vec3 heading = a->Destination();
    struct Case {
        const char* Name;
        Vec3 Point;
    };
    // The points fail in different ways: one off the street sideways, one over open street but 30
    // units up, and one where the tiles were left out under the block.
    for (const Case& c : {Case{"far beyond the street", {500, 0, 500}},
                          Case{"high above the street", {0, 30, 8}}, Case{"inside the block", {0, 0, 0}}}) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(a->SetDestination(c.Point));
        EXPECT_EQ(a->Destination(), heading) << "a refused destination changed the old one";
        EXPECT_TRUE(a->HasPath());
    }
}

TEST_F(NavigationTest, SetDestinationIsRefusedWithoutAMeshOrWhenDisabled) {
    NavMeshAgent* a = MakeAgent({-15, 0, 6});
    engine_.Step(Frame);
    a->SetEnabled(false);
    EXPECT_FALSE(a->SetDestination({15, 0, 6}));
    a->SetEnabled(true);
    a->Object()->SetActive(false);
    EXPECT_FALSE(a->SetDestination({15, 0, 6}));
    a->Object()->SetActive(true);
    // Accepted without a step in between, so being enabled and active again is enough for an agent
    // whose engine has a mesh.
    EXPECT_TRUE(a->SetDestination({15, 0, 6}));

    Engine bare;
    // This engine has the system, but Build is never called on it, so there is no mesh to place a
    // destination on.
    bare.AddSystem<NavigationSystem>();
    GameObject* o = bare.CreateObject("Walker");
    EXPECT_FALSE(o->AddComponent<NavMeshAgent>()->SetDestination({1, 0, 1}));
}

TEST_F(NavigationTest, RemainingDistanceFollowsThePathAroundTheBlock) {
    NavMeshAgent* a = MakeAgent({-8, 0, 0});
    engine_.Step(Frame);
    ASSERT_TRUE(a->SetDestination({8, 0, 0}));
    engine_.Step(Frame);
    ASSERT_TRUE(a->HasPath());
    const float straight = Flat(a->Object()->Position(), {8, 0, 0});
    // Round a corner of the 8-by-6 block and back: at least 2 * sqrt(4^2 + 3^2) = 10 more than 16.
    const float around = 2 * std::sqrt(4.0f * 4.0f + 3.3f * 3.3f) + 8.0f;
    EXPECT_GT(a->RemainingDistance(), straight + 1.0f);
    // The estimate goes from (-8, 0) to (-4, 3.3), along the block for 8 units and down to (8, 0):
    // 2 * 5.19 + 8 = 18.4. The margin of 1.5 allows for how closely the path hugs the corners.
    EXPECT_NEAR(a->RemainingDistance(), around, 1.5f);
}

TEST_F(NavigationTest, TimeScaleZeroFreezesAgents) {
    NavMeshAgent* a = MakeAgent({-15, 0, 6});
    // Stays without a destination until time is stopped, to show that planning halts along with
    // walking.
    NavMeshAgent* late = MakeAgent({-15, 0, -6});
    engine_.Step(Frame);
    ASSERT_TRUE(a->SetDestination({15, 0, 6}));
    engine_.Advance(1.0, Frame);
    const Vec3 at = a->Object()->Position();
    const Quat facing = a->Object()->Rotation();
    const Vec3 lateAt = late->Object()->Position();

    // The step calls go on as before; only the scaled time stands still, so even exact positions
    // and rotations must be unchanged.
    engine_.SetTimeScale(0);
    ASSERT_TRUE(late->SetDestination({15, 0, -6}));
    engine_.Advance(2.0, Frame);
    EXPECT_EQ(a->Object()->Position(), at);
    EXPECT_EQ(a->Object()->Rotation(), facing);
    EXPECT_EQ(late->Object()->Position(), lateAt);
    EXPECT_TRUE(late->PathPending()) << "no planning while time stands still";

    engine_.SetTimeScale(1);
    engine_.Advance(0.5, Frame);
    EXPECT_GT(Flat(a->Object()->Position(), at), 1.0f);
    // The bound is lower than for the other agent because this one starts from rest and still has
    // its path to wait for.
    EXPECT_GT(Flat(late->Object()->Position(), lateAt), 0.5f);
}

// How a body is put somewhere by hand while it walks.
enum class Move { SetPosition, Warp };

class NavigationHandMoveTest : public NavigationTest, public ::testing::WithParamInterface<Move> {};

TEST_P(NavigationHandMoveTest, AnAgentMovedByHandContinuesFromWhereItWasPut) {
    NavMeshAgent* a = MakeAgent({-15, 0, 6});
    engine_.Step(Frame);
    ASSERT_TRUE(a->SetDestination({15, 0, 6}));
    engine_.Advance(1.0, Frame);

    const Vec3 put{-10, 0, -7};
    // SetPosition moves only the object, behind the agent's back, while Warp goes through the
    // agent. Both must lead to the same result.
    if (GetParam() == Move::SetPosition)
        a->Object()->SetPosition(put);
    else
        ASSERT_TRUE(a->Warp(put));
    engine_.Step(Frame);
    // Two frames of walking, about 0.117 units, is all the agent may have moved from the new
    // place. Being pulled back to its old spot would be many units.
    EXPECT_LT(Flat(a->Object()->Position(), put), 3.5f * 2 * Frame + 1e-3f) << "the agent went back";
    EXPECT_LT(glm::length(a->Destination() - Vec3(15, 0, 6)), 0.01f) << "the destination was kept";

    ASSERT_GE(StepUntilArrived(*a), 0);
    EXPECT_LE(Flat(a->Object()->Position(), {15, 0, 6}), NavMeshAgent::ArrivalTolerance);
}

INSTANTIATE_TEST_SUITE_P(Nav, NavigationHandMoveTest, ::testing::Values(Move::SetPosition, Move::Warp),
                         [](const auto& info) { return info.param == Move::Warp ? "Warp" : "SetPosition"; });

TEST_F(NavigationTest, AStandingAgentPutElsewhereStandsThere) {
    NavMeshAgent* a = MakeAgent({-15, 0, 6});
    engine_.Step(Frame);
    // A destination on its own start gives the agent a finished walk, so after the move there is
    // an old goal it could wrongly walk back to.
    ASSERT_TRUE(a->SetDestination({-15, 0, 6}));
    ASSERT_GE(StepUntilArrived(*a), 0);
    a->Object()->SetPosition({10, 0, -7});
    engine_.Advance(1.0, Frame);
    EXPECT_LT(Flat(a->Object()->Position(), {10, 0, -7}), 1e-3f);
    EXPECT_TRUE(Arrived(*a));
}

TEST_F(NavigationTest, DisabledOrInactiveAgentsDoNotMove) {
    NavMeshAgent* disabled = MakeAgent({-15, 0, 6});
    NavMeshAgent* inactive = MakeAgent({-15, 0, -6});
    NavMeshAgent* walking = MakeAgent({-15, 0, 0});
    engine_.Step(Frame);
    // Each goes 30 units along +X, and all are under way before two of them are stopped.
    for (NavMeshAgent* a : {disabled, inactive, walking})
        ASSERT_TRUE(a->SetDestination(a->Object()->Position() + Vec3(30, 0, 0)));
    engine_.Advance(0.5, Frame);
    disabled->SetEnabled(false);
    inactive->Object()->SetActive(false);
    // Taken after the two are switched off, so the exact comparisons below allow not even one last
    // step.
    const Vec3 d = disabled->Object()->Position(), i = inactive->Object()->Position();
    const Vec3 w = walking->Object()->Position();
    engine_.Advance(2.0, Frame);
    EXPECT_EQ(disabled->Object()->Position(), d);
    EXPECT_EQ(inactive->Object()->Position(), i);
    EXPECT_EQ(disabled->Velocity(), Vec3(0));
    EXPECT_FALSE(disabled->HasPath());
    // Two seconds allow up to 7 units, so this shows that the clock ran and the others stood still
    // for their own reasons.
    EXPECT_GT(Flat(walking->Object()->Position(), w), 5.0f);
    EXPECT_EQ(nav_->ActiveAgentCount(), 1);

    // Enabled again, it stands where it was left, with no destination.
    disabled->SetEnabled(true);
    engine_.Advance(1.0, Frame);
    EXPECT_LT(Flat(disabled->Object()->Position(), d), 1e-3f);
    EXPECT_TRUE(Arrived(*disabled));
    // The inactive object's agent is still out of the crowd; the walking one and the one enabled
    // again make two.
    EXPECT_EQ(nav_->ActiveAgentCount(), 2);
}

TEST_F(NavigationTest, AgentsFaceTheWayTheyWalkTurningNoFasterThanTheirAngularSpeed) {
    NavMeshAgent* a = MakeAgent({-15, 0, 6});
    a->AngularSpeed = 90;
    engine_.Step(Frame);
    ASSERT_EQ(a->Object()->EulerAngles().y, 0.0f);
    ASSERT_TRUE(a->SetDestination({15, 0, 6})); // along +X: a yaw of 90
    engine_.Advance(0.5, Frame);
    const float yaw = a->Object()->EulerAngles().y;
    EXPECT_GT(yaw, 30.0f);
    // Half a second at 90 degrees a second is 45, and the extra 1.5 is the turn of one frame. The
    // lower bound leaves time for the agent to get going.
    EXPECT_LE(yaw, 45.0f + 1.5f);
    engine_.Advance(1.0, Frame);
    EXPECT_NEAR(a->Object()->EulerAngles().y, 90.0f, 2.0f);
    EXPECT_NEAR(a->Object()->Forward().x, 1.0f, 1e-3f);
}

TEST_F(NavigationTest, AWalkerTurnedByHandTurnsBackFromWhereItWasTurned) {
    NavMeshAgent* a = MakeAgent({-15, 0, 6});
    a->AngularSpeed = 90;
    engine_.Step(Frame);
    ASSERT_TRUE(a->SetDestination({15, 0, 6})); // along +X: a yaw of 90
    engine_.Advance(2.0, Frame);
    ASSERT_NEAR(a->Object()->EulerAngles().y, 90.0f, 1.0f);
    // Facing the street's far end (+Z, yaw 0) by hand: it turns back at 90 degrees a second from there.
    a->Object()->SetRotation(Math::FromEuler(0, 0, 0));
    engine_.Advance(0.5, Frame);
    const float yaw = a->Object()->EulerAngles().y;
    // Half a second after the turn by hand the yaw must lie between 30 and 46.5. A system that
    // kept its own idea of the facing would show about 90 here.
    EXPECT_GT(yaw, 30.0f);
    EXPECT_LE(yaw, 45.0f + 1.5f);
    engine_.Advance(1.0, Frame);
    EXPECT_NEAR(a->Object()->EulerAngles().y, 90.0f, 1.0f);
}

TEST_F(NavigationTest, TheMeshFollowsWalkableObjectsOnly) {
    Engine e;
    auto* nav = e.AddSystem<NavigationSystem>();
    auto* raised = AddWalkable(e, "Raised", StreetGround(10, 10, 1, {}));
    raised->SetPosition({100, 2, 0});
    GameObject* plain = e.CreateObject("NotWalkable");
    // The same floor mesh as the others but without NavWalkable, so only the missing mark can keep
    // it off the mesh.
    plain->AddComponent<MeshRenderer>()->MeshData = StreetGround(10, 10, 1, {});
    plain->SetPosition({-100, 0, 0});
    auto* mirrored = AddWalkable(e, "Mirrored", StreetGround(10, 10, 1, {}));
    mirrored->SetPosition({0, 0, 100});
    // A negative scale on one axis reverses the winding of the triangles, so the floor would seem
    // to face down if the build did not allow for it.
    mirrored->SetLocalScale({-1, 1, 1});
    ASSERT_TRUE(nav->Build(e));
    const auto onRaised = nav->NearestPoint({100, 2.5f, 0});
    ASSERT_TRUE(onRaised.has_value());
    EXPECT_NEAR(onRaised->y, 2.0f, 0.02f) << "agents would float over the street or sink into it";
    EXPECT_TRUE(nav->NearestPoint({0, 0, 100}).has_value()) << "a mirrored floor is still a floor";
    EXPECT_FALSE(nav->NearestPoint({100, 0, 0}, 2, 1).has_value()) << "the mesh's own origin is not ground";
    EXPECT_FALSE(nav->NearestPoint({-100, 0, 0}).has_value());

    Engine empty;
    // With no walkable object there is nothing to build from: Build reports failure and leaves the
    // system without a mesh.
    auto* none = empty.AddSystem<NavigationSystem>();
    LogCapture log;
    EXPECT_FALSE(none->Build(empty));
    EXPECT_FALSE(none->HasMesh());
}

TEST_F(NavigationTest, AgentsRejoinARebuiltMeshWhereTheyStand) {
    NavMeshAgent* a = MakeAgent({-15, 0, 6});
    engine_.Step(Frame);
    ASSERT_TRUE(a->SetDestination({15, 0, 6}));
    engine_.Advance(1.0, Frame);
    const Vec3 at = a->Object()->Position();
    // The building moves to z from -1 to 5, while the agent's way along z = 6 stays open.
    engine_.FindByPath("Block")->SetPosition({0, 0, 2}); // the level changed: build again
    ASSERT_TRUE(nav_->Build(engine_));
    EXPECT_EQ(nav_->Source(), NavMeshSource::Built);
    // Checked before any step, so it is Build itself that drops the path. The agent then needs a
    // step to rejoin and a new destination to walk on.
    EXPECT_FALSE(a->HasPath()) << "a path over the old mesh means nothing on the new one";
    engine_.Step(Frame);
    EXPECT_TRUE(a->IsOnNavMesh());
    EXPECT_LT(Flat(a->Object()->Position(), at), 1e-3f);
    ASSERT_TRUE(a->SetDestination({15, 0, 6}));
    ASSERT_GE(StepUntilArrived(*a), 0);
    EXPECT_LE(Flat(a->Object()->Position(), {15, 0, 6}), NavMeshAgent::ArrivalTolerance);
}

TEST_F(NavigationTest, AnAgentBeyondTheCrowdsCapacityStandsAndIsReportedOnce) {
    std::vector<NavMeshAgent*> agents;
    // Inclusive limit again: one agent more than the default capacity that SetUp built with.
    for (int i = 0; i <= NavigationSystem::DefaultCapacity; ++i)
        agents.push_back(MakeAgent(
            {-19.5f + 0.7f * static_cast<float>(i % 50), 0, -9.5f + 1.0f * static_cast<float>(i / 50)}));
    LogCapture log;
    engine_.StepFrames(30, Frame);
    EXPECT_EQ(nav_->ActiveAgentCount(), NavigationSystem::DefaultCapacity);
    EXPECT_FALSE(agents.back()->IsOnNavMesh());
    EXPECT_FALSE(agents.back()->SetDestination({15, 0, 8}));
    // Thirty steps with the last agent still outside the crowd must leave a single warning, or a
    // full level would flood the log.
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "crowd is full"));

    // Room made, it joins.
    engine_.Destroy(agents.front()->Object());
    engine_.StepFrames(2, Frame);
    EXPECT_TRUE(agents.back()->IsOnNavMesh());
}

TEST_F(NavigationTest, DestroyedAgentsLeaveTheCrowd) {
    NavMeshAgent* a = MakeAgent({-15, 0, 6});
    NavMeshAgent* b = MakeAgent({-15, 0, -6});
    engine_.Step(Frame);
    ASSERT_TRUE(b->SetDestination({15, 0, -6}));
    engine_.Step(Frame);
    EXPECT_EQ(nav_->ActiveAgentCount(), 2);
    engine_.Destroy(a->Object());
    // The count is read after a step, which gives the crowd the chance to let the destroyed agent
    // go.
    engine_.Step(Frame);
    EXPECT_EQ(nav_->ActiveAgentCount(), 1);
    engine_.Advance(1.0, Frame);
    // One agent leaving must not disturb the path of another that stays.
    EXPECT_TRUE(b->HasPath());
}

// Detour allocates through its own hook; these count what it asks for while armed.
std::atomic<std::size_t> detourAllocations{0};
// Atomic like the counter, so the count stays right whichever thread allocates.
std::atomic<bool> countingDetour{false};
// Takes its memory from malloc, so it has to be paired with DetourFree; the hint about the
// memory's lifetime is not used.
void* CountingDetourAlloc(std::size_t size, dtAllocHint) {
    if (countingDetour) ++detourAllocations;
    return std::malloc(size);
}
void DetourFree(void* p) {
    std::free(p);
}

// Installs the hooks for its own lifetime; null pointers put Detour's defaults back. Those use
// malloc and free too, so the fixture's mesh, allocated before the hooks were set, can be released
// on either side.
struct CountDetourAllocations {
    CountDetourAllocations() { dtAllocSetCustom(CountingDetourAlloc, DetourFree); }
    ~CountDetourAllocations() { dtAllocSetCustom(nullptr, nullptr); }
};

TEST_F(NavigationTest, AWalkingCrowdAllocatesNothingPerFrame) {
    // Declared outside the inner block, so the hooks outlive the engine made there.
    CountDetourAllocations hook;
    // Volatile, so the compiler cannot drop the reads whose allocations are being counted.
    volatile float sink = 0;
    {
        Engine e;
        auto* nav = e.AddSystem<NavigationSystem>();
        MakeTestStreet(e);
        ASSERT_TRUE(nav->Build(e));
        std::vector<NavMeshAgent*> agents;
        for (int i = 0; i < 40; ++i) {
            GameObject* o = e.CreateObject("Walker");
            const float z = -9.0f + static_cast<float>(i % 19);
            o->SetPosition({i < 20 ? -19.0f : 19.0f, 0, z});
            agents.push_back(o->AddComponent<NavMeshAgent>());
            agents.back()->Speed = 1.5f;
        }
        e.Step(Frame);
        // Multiplying by 7 modulo 19 shuffles the lanes: agent 1 starts at z = -8 and heads for z
        // = -2. With two groups walking towards each other, the agents have to steer round one
        // another.
        for (std::size_t i = 0; i < agents.size(); ++i)
            ASSERT_TRUE(agents[i]->SetDestination(
                {i < 20 ? 19.0f : -19.0f, 0, -9.0f + static_cast<float>((i * 7) % 19)}));
        e.Advance(1.0, Frame); // paths planned, every buffer grown
        // The reads are made once in advance, so buffers they fill on first use are not counted
        // against the frames below.
        for (NavMeshAgent* a : agents) {
            a->RemainingDistance();
            a->Velocity();
        }
        e.Step(Frame);

        detourAllocations = 0;
        countingDetour = true;
        // Begins after the setup and the counters are ready, so only the 120 frames and the
        // questions asked in them are counted.
        testing_core::AllocationCount count;
        for (int f = 0; f < 120; ++f) {
            e.Step(Frame);
            for (NavMeshAgent* a : agents) {
                sink = sink + a->RemainingDistance() + a->Velocity().x;
                sink = sink + a->PathPending() + a->HasPath();
            }
        }
        // Stopped before the expectations, since GoogleTest may allocate for its own messages.
        const std::size_t news = count.Stop();
        countingDetour = false;
        EXPECT_EQ(news, 0u);
        EXPECT_EQ(detourAllocations.load(), 0u);
        int walking = 0;
        for (NavMeshAgent* a : agents)
            walking += a->HasPath();
        // Guards against an empty success: agents that had stopped would allocate nothing either.
        // About three seconds at 1.5 units a second is some 4.5 of the 38 units or more to walk.
        EXPECT_GT(walking, 30) << "the crowd should still be on its way";
    }
}

} // namespace
} // namespace engine::testing_nav
