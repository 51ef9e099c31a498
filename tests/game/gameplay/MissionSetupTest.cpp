// The play scene's set-up: the level of the active mission, the rig on its shooting position, target
// bodies and the palette split, civilians on game time, and the levels that are refused.
#include "tests/game/gameplay/FlowTestSupport.h"

namespace game::testing_flow {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using Mats = std::vector<std::shared_ptr<engine::Material>>;

// Loads the play scene from a level layout that a test has shaped and checks what the set-up makes
// of it: rig, target bodies, materials, civilians, crowd size, or a refusal that leads back to the
// mission screen. Mission and layout have to be settled before LoadPlay, which builds the scene
// from them; Step then runs frames and Advance runs seconds. The bodiesBuilt count tells how many
// bodies were made, and the energy tests follow an entry from its payment to its return. Several
// FlowTest members are made public so that the lambdas of a case table can reach them.
class MissionSetupTest : public FlowTest {
public:
    // Selects the group's second mission, whose level no test registers.
    void Unplayable() { levels->SetActiveMission(levels->ActiveMissionGroup()->Missions[1].get()); }
    using FlowTest::e;
    using FlowTest::energy;
    using FlowTest::LoadPlay;
    using FlowTest::LoadPlayWithoutLevel;
    using FlowTest::Path;
    using FlowTest::Step;
};

TEST_F(MissionSetupTest, LevelPathIsFormedFromTheThreeActiveIds) {
    EXPECT_EQ(Path(), "Levels/0/10/0");
    // A change of group swaps the middle part, 10 to 11. The last part is 0 again without a call
    // to SetActiveMission, so the new group comes with an active mission.
    levels->ChangeMissionGroup(11);
    EXPECT_EQ(Path(), "Levels/0/11/0");
    levels->SetActiveMission(nullptr);
    EXPECT_EQ(Path(), "");
}

TEST_F(MissionSetupTest, RigStandsOnThePlayerPosAndTargetsTakeTheMissionsHealth) {
    // Set before the scene loads, so that the set-up finds it; the same 150 is read back from the
    // target's citizen further down.
    levels->ActiveMission()->Health = 150;
    LoadPlay();
    GameObject* player = e.FindWithTag(PlayerTag);
    ASSERT_NE(player, nullptr);
    EXPECT_FLOAT_EQ(player->Position().y, 6);
    EXPECT_FLOAT_EQ(player->Position().z, -18);
    EXPECT_NEAR(player->EulerAngles().x, 8, 1e-3);
    // The controller's start step makes the target body, so the script's TargetObj and IsStarted
    // are looked at after one frame and not straight after the load.
    Step();
    ASSERT_EQ(Scripts().size(), 1u);
    TargetScript* script = Scripts()[0];
    ASSERT_TRUE(script->TargetObj);
    EXPECT_EQ(script->TargetObj->Tag, TargetTag);
    EXPECT_TRUE(script->IsStarted);
    EXPECT_EQ(script->CitizenScript->Health, 150);
    // Its first step (Spawn) is taken in the first frame: it stands on the marker, active.
    EXPECT_TRUE(script->TargetObj->ActiveSelf());
    EXPECT_FLOAT_EQ(script->TargetObj->Position().z, -5);
}

TEST_F(MissionSetupTest, TargetBodyStartsAtStartposBeforeItsFirstStep) {
    LevelLayout layout;
    layout.Startpos = {3, 0, -12};
    LoadPlay(layout);
    GameController& gc = *scene.Controller;
    // The refusal is decided during the load, so it can be ruled out here before the start step is
    // called by hand.
    ASSERT_FALSE(gc.Refused());
    // The start step, on its own: the body is made and put on the start marker, inactive.
    gc.OnStart();
    // No Step is used in this test: a whole frame would also take the Spawn step, which activates
    // the body and moves it from (3, 0, -12) to its first route marker.
    TargetScript* script = Scripts()[0];
    ASSERT_TRUE(script->TargetObj);
    EXPECT_FALSE(script->TargetObj->ActiveSelf());
    EXPECT_FLOAT_EQ(script->TargetObj->Position().x, 3);
    EXPECT_FLOAT_EQ(script->TargetObj->Position().z, -12);
}

TEST_F(MissionSetupTest, OnlyTheSelectedRifleModelIsActive) {
    LoadPlay();
    GameObject* holder = e.FindByPath("Player/Sway/WeaponHolder");
    ASSERT_NE(holder, nullptr);
    // Both models are children of the holder and stay there; the choice of rifle shows in their
    // active state alone, so a lookup by name works for either.
    EXPECT_TRUE(holder->Find("Dragunov SVD")->ActiveSelf());
    EXPECT_FALSE(holder->Find("M24")->ActiveSelf());
}

// One way of dividing a palette between targets and civilians. Materials are named by palette
// index because the objects themselves are made inside the test. With three materials and
// TargetIndices {2, 0}, the first target wears entry 2, the second entry 0, and Left is {1}.
struct PaletteCase {
    const char* Name;
    size_t Materials;
    std::vector<std::int32_t> TargetIndices;
    std::vector<size_t> TargetWears; // palette index each target wears
    std::vector<size_t> Left;        // CitizenMaterials, as palette indices
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of
    // the raw bytes of the struct.
    friend void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.Name; }
};

class PaletteSplitTest : public MissionSetupTest, public ::testing::WithParamInterface<PaletteCase> {};

TEST_P(PaletteSplitTest, TargetsTakeTheirMaterialsAndCiviliansWearTheRestInOrder) {
    const PaletteCase& c = GetParam();
    Mats palette;
    // A fresh material per entry, with red rising by 0.1. The checks below compare pointers, so a
    // copy of the right colour would not pass for the palette's own material.
    for (size_t i = 0; i < c.Materials; ++i)
        palette.push_back(Colour(0.1f * i, 0.2f, 0.3f));
    LevelLayout layout;
    layout.Palette = palette;
    // A default layout already has a target with MaterialIndex 0. Left in, it would take an entry
    // of its own and the NoTargets case could not keep both materials.
    layout.Targets.clear();
    for (std::int32_t index : c.TargetIndices)
        layout.Targets.push_back(
            {{{{0, 0, -5}, Enums::Action::Spawn}, {{0, 0, 0}, Enums::Action::Speak}}, index});
    // Three first civilians give the last loop bodies to look at without waiting for a timed
    // arrival.
    layout.Initials = {{-5, 0, 5}, {5, 0, 5}, {0, 0, 8}};
    LoadPlay(layout);
    Step();

    for (size_t t = 0; t < c.TargetWears.size(); ++t)
        EXPECT_EQ(Scripts()[t]->CitizenScript->SMR->MaterialData, palette[c.TargetWears[t]])
            << "target " << t;
    // The sizes are asserted first, since the loop indexes CitizenMaterials by the expected list
    // and would run past the end of a shorter one.
    ASSERT_EQ(scene.Controller->CitizenMaterials.size(), c.Left.size());
    for (size_t i = 0; i < c.Left.size(); ++i)
        EXPECT_EQ(scene.Controller->CitizenMaterials[i], palette[c.Left[i]]) << "left " << i;
    const std::vector<Citizen*> civilians = Civilians();
    ASSERT_EQ(civilians.size(), 3u);
    // Which leftover material a civilian gets is left open: the test asks for membership in
    // CitizenMaterials, which by now holds no target's material.
    for (Citizen* civilian : civilians) {
        const auto& worn = civilian->SMR->MaterialData;
        EXPECT_NE(std::find(scene.Controller->CitizenMaterials.begin(),
                            scene.Controller->CitizenMaterials.end(), worn),
                  scene.Controller->CitizenMaterials.end());
    }
}

// The last argument turns a case's Name into the test's suffix. GoogleTest accepts letters, digits
// and underscores there and needs the names to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(, PaletteSplitTest,
                         ::testing::Values(PaletteCase{"ThreeMaterialsTwoTargets", 3, {2, 0}, {2, 0}, {1}},
                                           PaletteCase{"FourMaterialsOneTarget", 4, {1}, {1}, {0, 2, 3}},
                                           PaletteCase{"NoTargets", 2, {}, {}, {0, 1}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A default layout brings no palette, so the scene's three materials are split instead: the target
// has index 0 and wears the first, the civilians keep the other two in their order.
TEST_F(MissionSetupTest, TheScenePaletteServesWhenTheLevelHasNone) {
    LoadPlay();
    Step();
    EXPECT_EQ(TargetBody()->SMR->MaterialData, ScenePalette()[0]);
    EXPECT_EQ(scene.Controller->CitizenMaterials, (Mats{ScenePalette()[1], ScenePalette()[2]}));
}

TEST_F(MissionSetupTest, CiviliansArriveEveryFiveSecondsOfGameTimeAndNeverWhileTimeStands) {
    LoadPlay();
    // bodiesBuilt counts the target's body too, so it is subtracted to leave the civilians.
    const int targets = 1;
    scene.Screen->StartGame(); // no briefing freeze: time runs
    Advance(4.9);
    EXPECT_EQ(bodiesBuilt - targets, 0);
    Advance(0.2);
    EXPECT_EQ(bodiesBuilt - targets, 1);
    scene.Screen->PauseMenu(); // time scale 0
    Advance(30);
    EXPECT_EQ(bodiesBuilt - targets, 1);
    scene.Screen->StartGame();
    // The five seconds go on from where the pause stopped them. Game time was 5.1 s at the pause;
    // 4.8 more makes 9.9, still no second civilian, and 0.3 more passes the 10 s mark. The 30 s
    // spent paused count for nothing.
    Advance(4.8);
    EXPECT_EQ(bodiesBuilt - targets, 1);
    Advance(0.3);
    EXPECT_EQ(bodiesBuilt - targets, 2);
}

TEST_F(MissionSetupTest, LeftBehindTheInfoPanelTheStreetStaysEmpty) {
    LoadPlay();
    Advance(60); // frozen at 2.5 s by the briefing
    // The one body is the target's. Game time stops at 2.5 s, short of the 5 s at which the first
    // civilian would arrive, however long the real clock runs.
    EXPECT_EQ(bodiesBuilt, 1);
    EXPECT_EQ(engine::Time::Scale(), 0);
}

TEST_F(MissionSetupTest, InitialCiviliansStandAtTheirPointsAndWalkToASpawn) {
    LevelLayout layout;
    layout.Initials = {{-5, 0, 5}};
    // A single spawn leaves the civilian one place to walk to, so its destination can be checked
    // against x = 10.
    layout.Spawns = {{10, 0, 10}};
    LoadPlay(layout);
    Step(2);
    const std::vector<Citizen*> civilians = Civilians();
    ASSERT_EQ(civilians.size(), 1u);
    Citizen* c = civilians[0];
    EXPECT_TRUE(c->Dest);
    EXPECT_FLOAT_EQ(c->NavMesh->Speed, Citizen::WalkSpeed);
    EXPECT_TRUE(c->AnimatorC->GetBool("Walk"));
    EXPECT_FALSE(c->AnimatorC->GetBool("Escape"));
    EXPECT_NEAR(c->NavMesh->Destination().x, 10, 0.01);
}

TEST_F(MissionSetupTest, TheCrowdHoldsTheLevelsTargetsAndCiviliansAndAMarginBeyondTheDefault) {
    LevelLayout layout;
    // 280 first civilians on a grid over the street, one target: more than a default crowd holds.
    for (int i = 0; i < 280; ++i)
        layout.Initials.push_back(
            {-17 + 1.7f * static_cast<float>(i % 20), 0, -17 + 2.4f * static_cast<float>(i / 20)});
    // The grid above has 20 columns, x from -17 to 15.3, and 14 rows, z from -17 to 14.2, so that
    // no first civilian falls off the mesh and gets the level refused.
    LoadPlay(layout);
    ASSERT_NE(nav, nullptr);
    // 280 civilians and one target make 281; the margin on top leaves room for civilians who
    // arrive later.
    EXPECT_EQ(nav->CrowdCapacity(), 281 + GameController::CrowdMargin);
    // Guards the test itself: should the default capacity grow beyond this crowd, the case would
    // no longer show that the level's own numbers size it.
    EXPECT_GT(nav->CrowdCapacity(), engine::NavigationSystem::DefaultCapacity);
    Step(2);
    EXPECT_EQ(Civilians().size(), 280u);
    EXPECT_EQ(nav->ActiveAgentCount(), 281); // every civilian and the target walk
}

// One reason for refusing a level. Break spoils a default layout before it is loaded, and Rule is
// a piece of the error line that must result. With Register false no level is registered for the
// path and Break is not called.
struct RefusedCase {
    const char* Name;
    std::function<void(LevelLayout&)> Break;
    const char* Rule; // part of the error line after the path
    bool Register = true;
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.Name; }
};

class RefusedLevelTest : public MissionSetupTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedLevelTest, IsLoggedWithItsPathAndRuleAndTheMissionScreenLoads) {
    const RefusedCase& c = GetParam();
    // Has to exist before the load, because the refusal is logged while the scene is being set up.
    LogCapture log;
    if (c.Register) {
        LevelLayout layout;
        c.Break(layout);
        LoadPlay(layout);
    } else {
        LoadPlayWithoutLevel();
    }
    EXPECT_TRUE(scene.Controller->Refused());
    // One error line must carry both the path and the rule; other lines are ignored. rfind with
    // position 0 can match at the very start and nowhere else, which makes it a prefix test.
    bool named = false;
    for (const engine::LogLine& line : log.Lines())
        named = named || (line.Level == LogLevel::Error && line.Text.rfind("Levels/0/10/0: ", 0) == 0 &&
                          line.Text.find(c.Rule) != std::string::npos);
    EXPECT_TRUE(named) << c.Rule;
    // The refused scene is still the current one after the load; the change to the mission screen
    // takes effect in the next frame.
    Step();
    EXPECT_EQ(e.ActiveSceneName(), "MissionScreen");
    EXPECT_EQ(bodiesBuilt, 0); // no target body and no civilian was made
    EXPECT_EQ(e.FindByPath("Level"), nullptr);
    // Ten further frames show that the mission screen stays and nothing sends the player back into
    // the level.
    Step(10);
    EXPECT_EQ(e.ActiveSceneName(), "MissionScreen");
}

// A one-step route for the cases that add a second target. It stands at namespace scope so that
// lambdas without a capture can use it.
const StepLayout Spawn0{{0, 0, -5}, Enums::Action::Spawn};

// Apart from NoTemplate, a case spoils a single thing in a layout that is otherwise accepted, so
// the rule that is logged can be traced to that change.
INSTANTIATE_TEST_SUITE_P(
    , RefusedLevelTest,
    ::testing::Values(
        RefusedCase{"NoTemplate", [](LevelLayout&) {}, "no level template", false},
        RefusedCase{"NoSpawn", [](LevelLayout& s) { s.Spawns.clear(); }, "no object tagged \"Spawn\""},
        RefusedCase{"NoPlayerPos", [](LevelLayout& s) { s.PlayerPosCount = 0; },
                    "0 objects tagged \"PlayerPos\""},
        RefusedCase{"TwoPlayerPos", [](LevelLayout& s) { s.PlayerPosCount = 2; },
                    "2 objects tagged \"PlayerPos\""},
        RefusedCase{"NoStartpos", [](LevelLayout& s) { s.StartposCount = 0; },
                    "0 objects tagged \"Startpos\""},
        RefusedCase{"TwoStartpos", [](LevelLayout& s) { s.StartposCount = 2; },
                    "2 objects tagged \"Startpos\""},
        RefusedCase{"EmptyPaletteEntry",
                    [](LevelLayout& s) {
                        // Entries are counted from 0, so the null in the middle is reported as
                        // entry 1.
                        s.Palette = Mats{Colour(1, 0, 0), nullptr, Colour(0, 0, 1)};
                    },
                    "palette entry 1 is empty"},
        RefusedCase{"MaterialIndexOutside", [](LevelLayout& s) { s.Targets[0].MaterialIndex = 3; },
                    "MaterialIndex 3 outside the palette"},
        RefusedCase{"NegativeMaterialIndex", [](LevelLayout& s) { s.Targets[0].MaterialIndex = -1; },
                    "MaterialIndex -1 outside the palette"},
        RefusedCase{"TwoTargetsShareAMaterial",
                    [](LevelLayout& s) {
                        // The default target already has index 0. Three materials for two targets
                        // would be enough, so the shared index is what gets the level refused.
                        s.Targets.push_back({{Spawn0}, 0});
                    },
                    "two targets share MaterialIndex 0"},
        RefusedCase{"NoMaterialLeftForCivilians",
                    [](LevelLayout& s) {
                        // Indices 0 and 1 are distinct and inside the palette, which leaves the
                        // count as the fault: two targets use up both materials and the civilians
                        // would have none.
                        s.Palette = Mats{Colour(1, 0, 0), Colour(0, 1, 0)};
                        s.Targets.push_back({{Spawn0}, 1});
                    },
                    "2 materials for 2 targets"},
        RefusedCase{"EmptyRoute", [](LevelLayout& s) { s.Targets[0].Route.clear(); }, "has an empty route"},
        RefusedCase{"StepWithoutData",
                    [](LevelLayout& s) {
                        // Tweak works on the built level, since a layout's steps come with a
                        // marker. The default route has steps 0 and 1, so the plain object added
                        // here is reported as step 2.
                        s.Tweak = [](GameObject& root) {
                            GameObject* plain = root.GetEngine().CreateObject("Plain", &root);
                            root.Find("Target0")->GetComponent<TargetScript>()->Route.emplace_back(plain);
                        };
                    },
                    "step 2 of target Level/Target0 has no marker"},
        RefusedCase{"NothingWalkable", [](LevelLayout& s) { s.Walkable = false; }, "nothing walkable"},
        RefusedCase{"SpawnOffTheMesh",
                    [](LevelLayout& s) {
                        s.Spawns.push_back({30, 0, 0});
                    },
                    "the \"Spawn\" marker Level/Spawn1 at (30.00, 0.00, 0.00) is off the navigation mesh"},
        RefusedCase{"InitialSAboveTheMesh",
                    [](LevelLayout& s) {
                        // On the mesh seen from above, but 0.8 over it, more than the half unit
                        // allowed. The spawn at height 0.4 in
                        // MarkersWithinHalfAUnitOfTheMeshAreAccepted passes.
                        s.Initials.push_back({0, 0.8f, 0});
                    },
                    "the \"InitialS\" marker Level/InitialS0"},
        RefusedCase{"StartposOffTheMesh",
                    [](LevelLayout& s) {
                        s.Startpos = {0, 0, 20.6f};
                    },
                    "the \"Startpos\" marker"},
        RefusedCase{"RouteMarkerOffTheMesh",
                    [](LevelLayout& s) {
                        s.Targets[0].Route.push_back({{-21, 0, 0}, Enums::Action::Run});
                    },
                    "step 2 of target Level/Target0 Level/Target0/Step2 at (-21.00, 0.00, 0.00) is off the "
                    "navigation mesh"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MissionSetupTest, MarkersWithinHalfAUnitOfTheMeshAreAccepted) {
    LevelLayout layout;
    layout.Spawns = {{0, 0.4f, 0}, {-15, 0, 15}};
    layout.Initials = {{19.0f, 0, 0}};
    LoadPlay(layout);
    EXPECT_FALSE(scene.Controller->Refused());
}

} // namespace
} // namespace game::testing_flow

namespace game::testing_flow {
namespace {

// Each way into the play scene, then the level refused: exactly what that entry spent comes back, once.
TEST_F(MissionSetupTest, ARefusedLevelGivesBackWhatItsEntrySpentOnceAndNeverAPointNotSpent) {
    // Before is the energy set ahead of Enter, After the energy expected once the level is
    // refused.
    struct Case {
        const char* Name;
        std::function<void(MissionSetupTest&)> Enter; // spends (or not) and loads the play scene
        int Before, After;
    };
    const Case cases[] = {
        {"the mission screen's start",
         [](MissionSetupTest& t) {
             // 3 points, 2 after PlayGame, and 3 again once the refusal has given the point back.
             t.Unplayable();
             t.energy->PlayGame();
             t.LoadPlayWithoutLevel();
         },
         3, 3},
        {"a retry into a level that is refused",
         [](MissionSetupTest& t) {
             // This load spends nothing; the point goes in RestartMissions, before the reload that
             // is then refused.
             t.LoadPlay();
             t.Step();
             t.e.FindWithTag(PlayScreenControllerTag)
                 ->GetComponent<PlayScreenController>()
                 ->RestartMissions();
             t.Unplayable(); // before the reload builds it
             t.Step();
         },
         3, 3},
        {"the energy video (it costs nothing)",
         [](MissionSetupTest& t) {
             // The video adds two, 1 to 3, and its entry is free. A 4 would mean that the refusal
             // returned a point which was not spent.
             t.Unplayable();
             t.energy->AdsReward();
             t.Step();
         },
         1, 3},
        {"a load that spent nothing",
         [](MissionSetupTest& t) {
             t.Unplayable();
             t.LoadPlayWithoutLevel();
         },
         3, 3},
        {"a load after a played mission",
         [](MissionSetupTest& t) {
             t.energy->PlayGame();
             t.LoadPlay(); // accepted: its point is spent for good
             t.Unplayable();
             t.LoadPlayWithoutLevel();
         },
         3, 2},
    };
    // The cases share one fixture, so mission, energy and the MissionRefused flag are put back
    // first; the case before has left the unplayable mission active.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        levels->SetActiveMission(levels->ActiveMissionGroup()->Missions[0].get());
        energy->SetEnergy(c.Before);
        levels->MissionRefused = false;
        LogCapture log;
        c.Enter(*this);
        ASSERT_TRUE(e.FindObjectOfType<GameController>() && e.FindObjectOfType<GameController>()->Refused());
        EXPECT_EQ(energy->Energy(), c.After);
        EXPECT_EQ(e.Prefs().GetInt(EnergyManager::EnergyKey), c.After);
        // No fee may remain stored after it has been given back, or the second refusal below could
        // pay it out again.
        EXPECT_FALSE(e.Prefs().HasKey(EnergyManager::EntryFeeKey));
        EXPECT_TRUE(levels->MissionRefused);
        // Refused again, nothing more comes back.
        LoadPlayWithoutLevel();
        EXPECT_EQ(energy->Energy(), c.After);
        Step();
        EXPECT_EQ(e.ActiveSceneName(), "MissionScreen");
    }
}

} // namespace
} // namespace game::testing_flow

namespace game::testing_flow {
namespace {

// The energy video's reward takes the player into the mission: a second reward before that scene has
// loaded (two videos' events in one frame) pays nothing; once it has, a new video pays again.
TEST_F(MissionSetupTest, TheEnergyVideoPaysOncePerEntryIntoTheMission) {
    energy->SetEnergy(0);
    LogCapture log;
    energy->AdsReward();
    energy->AdsReward();
    EXPECT_EQ(energy->Energy(), 2);
    EXPECT_EQ(e.Prefs().GetInt(EnergyManager::EnergyKey), 2);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "pays nothing"));
    // Read after both rewards: one more load in the next frame proves that two rewards led to a
    // single entry.
    const std::uint64_t loads = e.SceneLoadCount();
    Step();
    EXPECT_EQ(e.SceneLoadCount(), loads + 1);
    EXPECT_EQ(e.ActiveSceneName(), "PlayScene");
    // The play scene has loaded by now, so this counts as a new video: 2 and 2 make 4.
    energy->AdsReward();
    EXPECT_EQ(energy->Energy(), 4);
}

} // namespace
} // namespace game::testing_flow
