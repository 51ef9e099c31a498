// Scenes, background loads, persistent objects and templates.
#include "EngineTestSupport.h"
#include "engine/core/Log.h"

#include <gmock/gmock.h>
#include <ostream>

namespace engine::testing_core {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Starts each scene test from the same state: three registered scenes, Menu active and already
// stepped once, and an empty journal. The menu probes have had their Start by then, so later steps
// show just Update or Destroy for them, and a Create line comes from what the test itself did.
class Scenes : public EngineTest {
protected:
    void SetUp() override {
        // Each scene holds one root with a probe named after the scene, tagged "Scenery".
        auto scene = [this](std::string name) {
            // The name is captured by copy because the builder is kept in the build list and runs
            // long after the outer lambda's parameter is gone.
            return [this, name](Engine&) {
                // Noted before any object is made, so the journal can show that building begins
                // after the old scene's Destroy lines.
                journal_.Add("build " + name);
                Probe* p = MakeProbe(name);
                p->Object()->Tag = "Scenery";
                // The child gets no tag, so a lookup of "Scenery" yields one object per scene.
                MakeProbe(name + "Child", p->Object());
            };
        };
        engine_.SetBuildList(
            {{0, "Menu", scene("menu")}, {1, "Range", scene("range")}, {2, "Hills", scene("hills")}});
        engine_.LoadSceneNow(0);
        // Lets the menu probes run their Start here, so that it does not turn up in a test's
        // expected lines.
        engine_.Step(Frame);
        journal_.Clear();
    }
    // Keeps the engine's own order, which the tests compare too: a persistent root comes before
    // the roots of a scene loaded later.
    std::vector<std::string> RootNames() const {
        std::vector<std::string> names;
        for (GameObject* o : engine_.RootObjects())
            names.push_back(o->Name);
        return names;
    }
};

TEST_F(Scenes, LoadSceneNowBuildsTheSceneAndNamesIt) {
    EXPECT_EQ(engine_.ActiveSceneNumber(), 0);
    EXPECT_EQ(engine_.ActiveSceneName(), "Menu");
    EXPECT_THAT(RootNames(), ElementsAre("menu"));
    EXPECT_EQ(engine_.SceneNumber("Hills"), 2);
    // An unknown name gives -1, because 0 is the number of a real scene.
    EXPECT_EQ(engine_.SceneNumber("Nowhere"), -1);
}

// One way to ask for a load. Some requests merely queue it and others carry it through, so each
// suite supplies the kind its test relies on.
struct LoadCase {
    const char* Name;
    std::function<void(Engine&)> Request;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of
    // its raw bytes.
    friend void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.Name; }
};

// Each case asks for Range while Menu is active, so one expected journal fits them all.
class SceneLoads : public Scenes, public ::testing::WithParamInterface<LoadCase> {};

// The request is made from an OnUpdate in the middle of a step. The test then checks what that
// step still does with the old scene, in which order the scenes are swapped, and what the step
// after it runs and draws.
TEST_P(SceneLoads, TakeEffectAtTheEndOfTheStepReplacingEveryNonPersistentObject) {
    Probe* keeper = MakeProbe("keeper");
    GameObject* kept = engine_.CreateObject("keptChild", keeper->Object());
    engine_.DontDestroyOnLoad(kept); // a child keeps its whole root
    Probe* requester = MakeProbe("requester");
    // Gets Start over with for keeper and requester, so the watched step shows just their Update.
    engine_.Step(Frame);
    requester->OnUpdateDo = [&](Probe& self) {
        GetParam().Request(engine_);
        // Shows that the request was merely recorded: Menu is still active straight after it.
        self.Note("still in " + engine_.ActiveSceneName());
        self.OnUpdateDo = nullptr;
    };
    RenderProbe renderer(journal_);
    renderer.OnRender = [&](Engine& e) { journal_.Add("render sees " + e.ActiveSceneName()); };
    engine_.SetRenderer(&renderer);
    journal_.Clear();
    engine_.Step(Frame);
    // The order matters: the updates finish, children are destroyed before their parents, and the
    // old scene is gone before the new one is built. keeper has no Destroy line, and there is no
    // render line because the step that swaps scenes draws nothing.
    EXPECT_THAT(journal_.Lines(),
                ElementsAre("menu:Update", "menuChild:Update", "keeper:Update", "requester:Update",
                            "requester:still in Menu", "menuChild:Destroy", "menu:Destroy",
                            "requester:Destroy", "build range", "range:Create", "rangeChild:Create"));
    EXPECT_EQ(engine_.ActiveSceneNumber(), 1);
    EXPECT_THAT(RootNames(), ElementsAre("keeper", "range"));
    // Just the child was passed to DontDestroyOnLoad, yet its root carries the mark.
    EXPECT_TRUE(keeper->Object()->IsPersistent());
    // The new scene is first drawn after its own first step, so no screen shows its template defaults.
    journal_.Clear();
    engine_.Step(Frame);
    // Both Start calls come before the first Update, even before that of keeper, which is older.
    // Rendering comes last and sees Range.
    EXPECT_THAT(journal_.Lines(),
                ElementsAre("range:Start", "rangeChild:Start", "keeper:Update", "range:Update",
                            "rangeChild:Update", "render", "render sees Range"));
    // The renderer is a local of this test while the engine belongs to the fixture, so the engine
    // must let go of the pointer before the test returns.
    engine_.SetRenderer(nullptr);
}

// The shortcut takes no engine, so its lambda ignores the parameter. It is written engine::Scenes
// because plain Scenes means the fixture here.
INSTANTIATE_TEST_SUITE_P(Cases, SceneLoads,
                         ::testing::Values(LoadCase{"ByName", [](Engine& e) { e.LoadScene("Range"); }},
                                           LoadCase{"ByNumber", [](Engine& e) { e.LoadScene(1); }},
                                           LoadCase{"ThroughTheGameShortcut",
                                                    [](Engine&) { engine::Scenes::Load("Range"); }}),
                         [](const auto& info) { return std::string(info.param.Name); });

// OnDestroy handlers of the old scene that create objects (a lookup that makes a manager on first use):
// those objects belong to the old scene and go with it, with their own OnCreate and OnDestroy.
class ObjectsMadeWhileASceneGoes : public Scenes, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ObjectsMadeWhileASceneGoes, GoWithTheOldScene) {
    Probe* menu = engine_.FindByPath("menu")->GetComponent<Probe>();
    // Destroying menu makes straggler, and destroying that makes lastStraggler. One pass over a
    // list taken beforehand would leave objects behind in the new scene, so the clearing has to go
    // on until nothing new appears.
    menu->OnDestroyDo = [this](Probe&) {
        MakeProbe("straggler")->OnDestroyDo = [this](Probe&) {
            Probe* last = MakeProbe("lastStraggler");
            // Has no probe and so writes no journal line; if it were left behind, the object count
            // below would give it away.
            engine_.CreateObject("childOfLast", last->Object());
        };
    };
    Probe* keeper = MakeProbe("keeper");
    engine_.DontDestroyOnLoad(keeper->Object());
    engine_.Step(Frame);
    journal_.Clear();
    // Both requests have finished the load when they return, one by stepping the engine itself.
    GetParam().Request(engine_);
    EXPECT_THAT(journal_.StartingWith("straggler:"), ElementsAre("straggler:Create", "straggler:Destroy"));
    EXPECT_THAT(journal_.StartingWith("lastStraggler:"),
                ElementsAre("lastStraggler:Create", "lastStraggler:Destroy"));
    EXPECT_THAT(RootNames(), ElementsAre("keeper", "range"));
    EXPECT_EQ(engine_.Objects().size(), 3u); // keeper, range and its child
}

// LoadScene only queues, so the first case adds a step of its own. Without it the checks would
// look at a scene that has not changed yet.
INSTANTIATE_TEST_SUITE_P(Cases, ObjectsMadeWhileASceneGoes,
                         ::testing::Values(LoadCase{"LoadedInAStep",
                                                    [](Engine& e) {
                                                        e.LoadScene("Range");
                                                        e.Step(1.0 / 60);
                                                    }},
                                           LoadCase{"LoadedNow", [](Engine& e) { e.LoadSceneNow(1); }}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Scenes, TheLastRequestInAStepWins) {
    engine_.LoadScene(1);
    engine_.LoadScene("Hills");
    engine_.Step(Frame);
    EXPECT_EQ(engine_.ActiveSceneName(), "Hills");
    // No range lines appear, so the first request was dropped and not loaded and then replaced.
    EXPECT_THAT(journal_.Only("Create"), ElementsAre("hills:Create", "hillsChild:Create"));
}

TEST_F(Scenes, AnUnknownSceneIsLoggedAndIgnored) {
    LogCapture log;
    engine_.LoadScene("Nowhere");
    engine_.LoadScene(42);
    engine_.Step(Frame);
    // One error for the unknown name and one for the number 42, as the build list has just 0, 1
    // and 2.
    EXPECT_EQ(log.Count(LogLevel::Error), 2u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Nowhere"));
    EXPECT_EQ(engine_.ActiveSceneName(), "Menu");
    EXPECT_THAT(journal_.Only("Destroy"), IsEmpty());
}

TEST_F(Scenes, ReloadingTheActiveSceneRebuildsIt) {
    // A Ref compares equal to null once its object is gone. A raw pointer could not show that, and
    // the rebuilt object might even get the same address.
    Ref<GameObject> before = engine_.FindByPath("menu");
    engine_.LoadScene("Menu");
    engine_.Step(Frame);
    EXPECT_EQ(before, nullptr);
    EXPECT_NE(engine_.FindByPath("menu"), nullptr);
    EXPECT_THAT(journal_.Only("Create"), ElementsAre("menu:Create", "menuChild:Create"));
}

TEST_F(Scenes, FindWithTagSeesPersistentAndSceneObjectsAcrossALoad) {
    Probe* hud = MakeProbe("hud");
    hud->Object()->Tag = "Scenery";
    engine_.DontDestroyOnLoad(hud->Object());
    engine_.LoadScene(2);
    engine_.Step(Frame);
    std::vector<std::string> names;
    for (GameObject* o : engine_.FindObjectsWithTag("Scenery"))
        names.push_back(o->Name);
    // menu carried the same tag before the load, so its absence shows that destroyed objects drop
    // out of the lookup.
    EXPECT_THAT(names, ElementsAre("hud", "hills"));
}

// Runs in two halves: with activation held back, the load stops at 0.9 and touches nothing in the
// active scene; once allowed, one step finishes it.
TEST_F(Scenes, ABackgroundLoadWaitsAtNinetyPercentUntilAllowedThenShowsTheSceneInTheNextStep) {
    auto op = engine_.LoadSceneAsync("Hills");
    ASSERT_NE(op, nullptr);
    op->AllowSceneActivation = false;
    EXPECT_FLOAT_EQ(op->Progress, 0);
    engine_.StepFrames(5);
    EXPECT_FLOAT_EQ(op->Progress, 0.9f);
    EXPECT_FALSE(op->IsDone);
    EXPECT_EQ(engine_.ActiveSceneName(), "Menu");
    // While the load is held, no object of Hills has been created, so nothing half-built is
    // visible.
    EXPECT_THAT(journal_.Only("Create"), IsEmpty());

    op->AllowSceneActivation = true;
    // Setting the flag does nothing by itself; the switch happens within a step.
    EXPECT_FALSE(op->IsDone);
    journal_.Clear();
    engine_.Step(Frame);
    EXPECT_FLOAT_EQ(op->Progress, 1);
    EXPECT_TRUE(op->IsDone);
    EXPECT_EQ(engine_.ActiveSceneName(), "Hills");
    EXPECT_EQ(engine_.ActiveSceneNumber(), 2);
    EXPECT_THAT(journal_.Only("Create"), ElementsAre("hills:Create", "hillsChild:Create"));
    engine_.StepFrames(3);
    // A finished operation does not build its scene again: after three more steps there are still
    // just the two Create lines.
    EXPECT_EQ(journal_.Only("Create").size(), 2u);
}

TEST_F(Scenes, ABackgroundLoadThatIsAllowedFromTheStartShowsTheSceneInTheNextStep) {
    auto op = engine::Scenes::LoadAsync("Range");
    // Even with activation allowed from the start, the call itself does not switch scenes.
    EXPECT_FALSE(op->IsDone);
    engine_.Step(Frame);
    EXPECT_TRUE(op->IsDone);
    EXPECT_EQ(engine::Scenes::ActiveName(), "Range");
    EXPECT_EQ(engine::Scenes::ActiveNumber(), 1);
}

TEST_F(Scenes, ABackgroundLoadOfAnUnknownSceneNeverCompletes) {
    LogCapture log;
    auto op = engine_.LoadSceneAsync("Nowhere");
    engine_.StepFrames(3);
    EXPECT_FALSE(op->IsDone);
    // The caller still gets an operation to look at, and its progress stays below 0.9, so it
    // cannot be mistaken for a load that is ready and waiting.
    EXPECT_LT(op->Progress, 0.9f);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Nowhere"));
    EXPECT_EQ(engine_.ActiveSceneName(), "Menu");
}

TEST_F(Scenes, APersistentObjectsDelayedCallsCarryOnThroughALoadWhileTheOldScenesStop) {
    Probe* keeper = MakeProbe("keeper");
    engine_.DontDestroyOnLoad(keeper->Object());
    Probe* local = engine_.FindByPath("menu")->GetComponent<Probe>();
    int keeperCalls = 0, localCalls = 0;
    // Zero delay and zero rate mean one run per step, so the counters count the steps each
    // behaviour lived through.
    keeper->InvokeRepeating("k", 0, 0, [&] { ++keeperCalls; });
    local->InvokeRepeating("l", 0, 0, [&] { ++localCalls; });
    engine_.LoadScene(1);
    engine_.StepFrames(3);
    // The load comes at the end of the first step, after that step's delayed calls. Both counters
    // reach 1 there, then menu is destroyed and keeper alone goes on to 3.
    EXPECT_EQ(keeperCalls, 3);
    EXPECT_EQ(localCalls, 1);
}

// ---------------------------------------------------------------------------------------------------------
// Templates

class Templates : public EngineTest {
protected:
    void SetUp() override {
        // The builder makes a two-level tree with a probe on each level, so the tests can see in
        // which order parent and child are created.
        engine_.RegisterTemplate("Targets/Dummy", [this](Engine& e, GameObject* parent) {
            GameObject* root = e.CreateObject("Dummy", parent);
            Probe* body = AddProbe(root, "body");
            GameObject* head = e.CreateObject("Head", root);
            AddProbe(head, "head");
            root->Tag = "Target";
            // Read once the whole tree stands, to show that OnCreate is held back until the
            // builder has returned.
            journal_.Add(std::string("built with ") + (body->HasCreated() ? "create" : "no create yet"));
            return root;
        });
    }
};

TEST_F(Templates, InstantiateBuildsTheRegisteredTreeThenRunsOnCreate) {
    ASSERT_TRUE(engine_.HasTemplate("Targets/Dummy"));
    GameObject* dummy = engine_.Instantiate("Targets/Dummy");
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(dummy->Name, "Dummy");
    EXPECT_NE(dummy->Find("Head"), nullptr);
    // The builder's note comes first, then Create for the parent's probe before the child's.
    EXPECT_THAT(journal_.Lines(), ElementsAre("built with no create yet", "body:Create", "head:Create"));
    GameObject* second = Instantiate("Targets/Dummy");
    EXPECT_NE(second, dummy);
    EXPECT_EQ(engine_.FindObjectsWithTag("Target").size(), 2u);
}

TEST_F(Templates, InstantiateUnderAParentKeepsTheTemplatesLocalPlacement) {
    GameObject* rack = engine_.CreateObject("Rack");
    rack->SetPosition({10, 0, 0});
    engine_.RegisterTemplate("Marker", [](Engine& e, GameObject*) {
        GameObject* m = e.CreateObject("Marker"); // built as a root; Instantiate moves it
        // Rack stands at x = 10 and the marker's local position is (0, 1, 0), so under the rack
        // its world position becomes (10, 1, 0). Keeping the world position in the move would have
        // given (0, 1, 0).
        m->SetLocalPosition({0, 1, 0});
        return m;
    });
    GameObject* marker = engine_.Instantiate("Marker", rack);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->Parent(), rack);
    EXPECT_EQ(marker->Position(), Vec3(10, 1, 0));
    // This builder uses the parent it is handed, so its tree is already in place when it returns;
    // the result must be the same kind of tree.
    GameObject* dummy = engine_.Instantiate("Targets/Dummy", rack);
    EXPECT_EQ(dummy->Parent(), rack);
    EXPECT_EQ(engine_.FindByPath("Rack/Dummy/Head"), dummy->Find("Head"));
}

TEST_F(Templates, AnUnknownPathGivesNullAndAnErrorLine) {
    LogCapture log;
    EXPECT_EQ(engine_.Instantiate("Targets/Missing"), nullptr);
    // A Template with neither path nor builder fails as an unknown path does: null, one error line
    // and no object.
    EXPECT_EQ(engine_.Instantiate(Template{}), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Targets/Missing"));
    EXPECT_EQ(log.Count(LogLevel::Error), 2u);
    EXPECT_TRUE(engine_.Objects().empty());
}

TEST_F(Templates, ABuilderTemplateNeedsNoRegistration) {
    // The template carries its own builder, so no path has to be looked up.
    Template inline_([this](Engine& e, GameObject* parent) {
        GameObject* o = e.CreateObject("Inline", parent);
        AddProbe(o, "inline");
        journal_.Add("built");
        return o;
    });
    EXPECT_TRUE(inline_.IsSet());
    EXPECT_NE(engine_.Instantiate(inline_), nullptr);
    EXPECT_THAT(journal_.Lines(), ElementsAre("built", "inline:Create"));
}

TEST_F(Templates, InstantiateFromOnUpdateStartsTheNewTreeInTheNextStep) {
    Probe* spawner = MakeProbe("spawner");
    engine_.Step(Frame);
    spawner->OnUpdateDo = [&](Probe& self) {
        engine_.Instantiate("Targets/Dummy");
        self.OnUpdateDo = nullptr;
    };
    journal_.Clear();
    engine_.Step(Frame);
    engine_.Step(Frame);
    // Create runs inside the spawner's OnUpdate, but the new probes get no Start or Update in that
    // step. In the next one their Start calls come before the spawner's Update.
    EXPECT_THAT(journal_.Lines(),
                ElementsAre("spawner:Update", "built with no create yet", "body:Create", "head:Create",
                            "body:Start", "head:Start", "spawner:Update", "body:Update", "head:Update"));
}

} // namespace
} // namespace engine::testing_core
