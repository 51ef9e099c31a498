// OnCreate, OnStart, OnUpdate and OnDestroy: when each runs, how often, and in which order.
#include "EngineTestSupport.h"
#include "engine/core/Log.h"

#include <gmock/gmock.h>
#include <ostream>

namespace engine::testing_core {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Adds nothing to EngineTest, which supplies the engine, the journal and the probe helpers. A
// probe writes its callbacks to the journal as "label:Event", so an expected list checks what ran,
// how often and in what order.
class Lifecycle : public EngineTest {};

TEST_F(Lifecycle, OnCreateRunsAfterTheWholeBuildInObjectThenComponentOrder) {
    // Build holds back OnCreate until its lambda has returned, which is why "build returns" is the
    // first line in the journal.
    engine_.Build([&] {
        GameObject* a = engine_.CreateObject("a");
        GameObject* b = engine_.CreateObject("b");
        // Components added to the later object first: the order still follows the objects.
        Probe* bProbe = AddProbe(b, "b");
        AddProbe(a, "a1");
        AddProbe(a, "a2");
        // A handler installed after AddProbe is still in time here, because OnCreate waits for the
        // build to end. Outside a build the same assignment would come after the callback had run.
        bProbe->OnCreateDo = [](Probe& self) { self.Note("sees setting " + std::to_string(self.Setting)); };
        bProbe->Setting = 7; // set by the builder after the component was added
        journal_.Add("build returns");
    });
    EXPECT_THAT(journal_.Lines(),
                ElementsAre("build returns", "a1:Create", "a2:Create", "b:Create", "b:sees setting 7"));
}

TEST_F(Lifecycle, OutsideABuildAddComponentOnAnActiveObjectRunsOnCreateAtOnce) {
    GameObject* o = engine_.CreateObject("o");
    // With no build open, OnCreate runs inside this call, so the line is there before the first
    // step.
    AddProbe(o, "o");
    EXPECT_THAT(journal_.Lines(), ElementsAre("o:Create"));
    // Two more steps show that OnCreate is not repeated. The filter leaves out the Start and
    // Update lines they add.
    engine_.StepFrames(2);
    EXPECT_THAT(journal_.Only("Create"), ElementsAre("o:Create"));
}

TEST_F(Lifecycle, NestedBuildsRunOnCreateOnlyWhenTheOutermostReturns) {
    engine_.Build([&] {
        MakeProbe("outer");
        // Leaving the inner build creates nothing while the outer one is open. Its probe joins the
        // same pending set, so "outer", whose object is older, comes first.
        engine_.Build([&] { MakeProbe("inner"); });
        journal_.Add("inner build returned");
    });
    EXPECT_THAT(journal_.Lines(), ElementsAre("inner build returned", "outer:Create", "inner:Create"));
}

// An object that is not active in the hierarchy when its behaviour is added, and how it first becomes so.
struct ActivationCase {
    // Also the suffix of the generated test's name, so it must be unique in the suite and hold
    // only letters, digits and underscores.
    const char* Name;
    std::function<GameObject*(Engine&)> MakeInactive; // returns the object holding the probe
    std::function<void(Engine&, GameObject*)> Activate;
    // GoogleTest finds this overload by argument-dependent lookup and prints the case's name
    // instead of a dump of its bytes.
    friend void PrintTo(const ActivationCase& c, std::ostream* os) { *os << c.Name; }
};

class FirstActivation : public EngineTest, public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(FirstActivation, RunsOnCreateOnlyThenAndOnStartInTheNextStep) {
    const ActivationCase& c = GetParam();
    GameObject* o = c.MakeInactive(engine_);
    // Were the object active already, adding the probe would run OnCreate at once and the rest of
    // the test would prove nothing, so the test stops here.
    ASSERT_FALSE(o->ActiveInHierarchy());
    Probe* p = AddProbe(o, "p");
    // Stepping alone must not wake a behaviour on an inactive object: three steps leave the
    // journal empty.
    engine_.StepFrames(3);
    EXPECT_THAT(journal_.Lines(), IsEmpty());

    // OnCreate runs inside the activating call, not in the step after it; the journal is checked
    // before any further step. OnStart and the first OnUpdate then share the next step.
    c.Activate(engine_, o);
    EXPECT_THAT(journal_.Lines(), ElementsAre("p:Create"));
    engine_.Step(Frame);
    EXPECT_THAT(journal_.Lines(), ElementsAre("p:Create", "p:Start", "p:Update"));
    EXPECT_TRUE(p->HasStarted());
}

// Three routes to the same state: the object's own flag, the flag of its parent, and a move to
// another parent. The test body is the same for them, so the callbacks must not depend on the
// route.
INSTANTIATE_TEST_SUITE_P(Cases, FirstActivation,
                         ::testing::Values(ActivationCase{"SetActiveTrue",
                                                          [](Engine& e) {
                                                              GameObject* o = e.CreateObject("o");
                                                              o->SetActive(false);
                                                              return o;
                                                          },
                                                          [](Engine&, GameObject* o) { o->SetActive(true); }},
                                           ActivationCase{
                                               "ParentActivated",
                                               [](Engine& e) {
                                                   // The child's own flag stays on. It is inactive
                                                   // through its parent alone, so switching the parent
                                                   // on is enough.
                                                   GameObject* parent = e.CreateObject("parent");
                                                   parent->SetActive(false);
                                                   return e.CreateObject("child", parent);
                                               },
                                               [](Engine&, GameObject* o) { o->Parent()->SetActive(true); }},
                                           ActivationCase{"SetParentUnderAnActiveParent",
                                                          [](Engine& e) {
                                                              GameObject* shelf = e.CreateObject("shelf");
                                                              shelf->SetActive(false);
                                                              return e.CreateObject("child", shelf);
                                                          },
                                                          [](Engine& e, GameObject* o) {
                                                              // No SetActive call here: the new parent is active,
                                                              // and the move by itself makes the child active in
                                                              // the hierarchy and so triggers OnCreate.
                                                              o->SetParent(e.CreateObject("stage"));
                                                          }}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Lifecycle, AnObjectDeactivatedInsideABuildGetsOnCreateAtItsFirstActivation) {
    GameObject* hidden = nullptr;
    engine_.Build([&] {
        MakeProbe("shown");
        hidden = engine_.CreateObject("hidden");
        AddProbe(hidden, "hidden");
        // The probe was added while the object was active, but what counts is the state when the
        // build ends. OnCreate is then skipped and stays owed until the first activation.
        hidden->SetActive(false);
    });
    EXPECT_THAT(journal_.Lines(), ElementsAre("shown:Create"));
    hidden->SetActive(true);
    EXPECT_THAT(journal_.Lines(), ElementsAre("shown:Create", "hidden:Create"));
}

TEST_F(Lifecycle, ReactivationRunsNeitherOnCreateNorOnStartAgain) {
    Probe* p = MakeProbe("p");
    engine_.Step(Frame);
    p->Object()->SetActive(false);
    // This step falls in the inactive period and adds no line, so the two Update lines come from
    // the first and third steps.
    engine_.Step(Frame);
    p->Object()->SetActive(true);
    engine_.Step(Frame);
    EXPECT_THAT(journal_.Lines(), ElementsAre("p:Create", "p:Start", "p:Update", "p:Update"));
}

TEST_F(Lifecycle, EveryOnCreateOfASceneRunsBeforeAnyOnStartAndEveryOnStartBeforeAnyOnUpdate) {
    // The builder runs as a build of its own, so the three OnCreates come after it has made its
    // objects. "b" is a child of "a", which shows that nesting does not split the phases.
    engine_.SetBuildList({{0, "Field", [&](Engine&) {
                               Probe* a = MakeProbe("a");
                               MakeProbe("b", a->Object());
                               MakeProbe("c");
                           }}});
    // By the time this returns the scene is built and its OnCreates have run; OnStart waits for
    // the step below.
    engine_.LoadSceneNow(0);
    EXPECT_THAT(journal_.Lines(), ElementsAre("a:Create", "b:Create", "c:Create"));
    journal_.Clear();
    engine_.Step(Frame);
    EXPECT_THAT(journal_.Lines(),
                ElementsAre("a:Start", "b:Start", "c:Start", "a:Update", "b:Update", "c:Update"));
}

TEST_F(Lifecycle, ABehaviourCreatedDuringAStepStartsAtTheBeginningOfTheNextStep) {
    Probe* spawner = MakeProbe("spawner");
    engine_.Step(Frame);
    spawner->OnUpdateDo = [&](Probe& self) {
        // Made outside a build, so its OnCreate runs at once, in the middle of the spawner's
        // update.
        MakeProbe("spawned");
        self.OnUpdateDo = nullptr;
    };
    journal_.Clear();
    engine_.Step(Frame);
    // The new probe comes after the spawner in creation order and yet is not updated in this step,
    // since it has not started.
    EXPECT_THAT(journal_.Lines(), ElementsAre("spawner:Update", "spawned:Create"));
    journal_.Clear();
    engine_.Step(Frame);
    // Starts come before updates in a step, so the newcomer's Start precedes even the older
    // spawner's Update.
    EXPECT_THAT(journal_.Lines(), ElementsAre("spawned:Start", "spawner:Update", "spawned:Update"));
}

TEST_F(Lifecycle, ADisabledBehaviourStartsInTheFirstStepAfterItIsEnabled) {
    Probe* p = MakeProbe("p");
    // OnCreate ran in MakeProbe, before this line. Disabling holds back OnStart and OnUpdate,
    // which the three steps below confirm.
    p->SetEnabled(false);
    engine_.StepFrames(3);
    EXPECT_THAT(journal_.Lines(), ElementsAre("p:Create"));
    EXPECT_FALSE(p->HasStarted());
    p->SetEnabled(true);
    engine_.Step(Frame);
    EXPECT_THAT(journal_.Lines(), ElementsAre("p:Create", "p:Start", "p:Update"));
}

TEST_F(Lifecycle, ABehaviourWhoseObjectIsDeactivatedBeforeItsFirstStepStartsWhenReactivated) {
    Probe* p = MakeProbe("p");
    // Like disabling, deactivation after OnCreate leaves OnStart owed. It is paid in the first
    // step after the object is active again, and OnCreate is not repeated.
    p->Object()->SetActive(false);
    engine_.StepFrames(2);
    EXPECT_FALSE(p->HasStarted());
    p->Object()->SetActive(true);
    engine_.Step(Frame);
    EXPECT_THAT(journal_.Lines(), ElementsAre("p:Create", "p:Start", "p:Update"));
}

TEST_F(Lifecycle, OnUpdateRunsForActiveEnabledBehavioursInCreationOrder) {
    Probe* first = MakeProbe("first");
    Probe* disabled = MakeProbe("disabled");
    Probe* parent = MakeProbe("parent");
    MakeProbe("child", parent->Object());
    MakeProbe("last");
    // One step with everything on gives each probe its start and one update, so the counts below
    // can tell the skipped step from a missing one.
    engine_.Step(Frame);
    disabled->SetEnabled(false);
    // The child's own flag is untouched, but it drops out of the updates together with its parent.
    parent->Object()->SetActive(false);
    journal_.Clear();
    engine_.Step(Frame);
    EXPECT_THAT(journal_.Lines(), ElementsAre("first:Update", "last:Update"));
    // Two steps, two updates; the disabled probe keeps the one it had before it was switched off.
    EXPECT_EQ(first->Updates, 2);
    EXPECT_EQ(disabled->Updates, 1);
}

TEST_F(Lifecycle, ABehaviourAddedLaterToAnOlderObjectUpdatesInObjectOrder) {
    GameObject* older = engine_.CreateObject("older");
    MakeProbe("newer");
    engine_.Step(Frame);
    // The probe is newer than the one on "newer", but updates follow the age of the object, so it
    // goes first. Its Create line is written here and cleared below.
    AddProbe(older, "older");
    journal_.Clear();
    engine_.Step(Frame);
    EXPECT_THAT(journal_.Lines(), ElementsAre("older:Start", "older:Update", "newer:Update"));
}

// ---------------------------------------------------------------------------------------------------------
// Destruction

TEST_F(Lifecycle, DestroyMarksAndTheObjectGoesAtTheEndOfTheStep) {
    Probe* killer = MakeProbe("killer");
    Probe* victim = MakeProbe("victim");
    // A Ref compares equal to null once its target has been freed, so these two can be examined
    // after the step, when a raw pointer would dangle.
    Ref<GameObject> victimRef = victim->Object();
    Ref<Probe> victimProbe = victim;
    engine_.Step(Frame);
    // The killer is the older object and updates first, so the victim's update in this very step
    // is still to come and the mark has to stop it.
    killer->OnUpdateDo = [&](Probe&) {
        engine_.Destroy(victimRef.Get());
        journal_.Add(victimRef ? "still there" : "gone");
        journal_.Add(victimRef->IsDestroying() ? "marked" : "not marked");
    };
    journal_.Clear();
    engine_.Step(Frame);
    // Still there until the end of the step, but marked: it does not update again.
    EXPECT_THAT(journal_.Lines(), ElementsAre("killer:Update", "still there", "marked", "victim:Destroy"));
    EXPECT_EQ(victimRef, nullptr);
    EXPECT_EQ(victimProbe, nullptr);
    EXPECT_EQ(engine_.FindByPath("victim"), nullptr);
    EXPECT_EQ(engine_.Objects().size(), 1u);
}

// Ways a behaviour is marked before its first OnStart. The one labelled "victim" must never start or
// update; "bystander" carries on.
struct EarlyMarkCase {
    const char* Name;
    // Takes the engine and the journal as arguments because the cases are made outside any fixture
    // and cannot reach its members.
    std::function<void(Engine&, Journal&)> Build; // builds scene 0, which the test loads
    // Compared as a whole and in order. An empty list means that not even OnCreate ran.
    std::vector<std::string> Victim;              // every line the victim writes
    friend void PrintTo(const EarlyMarkCase& c, std::ostream* os) { *os << c.Name; }
};

class MarkedBeforeItsStart : public EngineTest, public ::testing::WithParamInterface<EarlyMarkCase> {};

TEST_P(MarkedBeforeItsStart, NeverStartsNorUpdates) {
    // Scene 1 is empty and serves to leave scene 0, so that the second half of the test can load
    // scene 0 afresh.
    engine_.SetBuildList(
        {{0, "Field", [&](Engine& e) { GetParam().Build(e, journal_); }}, {1, "Other", [](Engine&) {}}});
    engine_.LoadSceneNow(0);
    engine_.StepFrames(3);
    EXPECT_EQ(journal_.StartingWith("victim:"), GetParam().Victim);
    // The bystander proves that the steps did run: one Start and three Updates for three steps.
    EXPECT_THAT(journal_.StartingWith("bystander:"),
                ElementsAre("bystander:Create", "bystander:Start", "bystander:Update", "bystander:Update",
                            "bystander:Update"));

    // The same through a load inside a step, the way a screen asks for its scene.
    journal_.Clear();
    // LoadScene only files the request; the step that follows carries it out. LoadSceneNow above
    // acts at once.
    engine_.LoadScene(1);
    engine_.Step(Frame);
    engine_.LoadScene(0);
    engine_.StepFrames(3);
    EXPECT_EQ(journal_.StartingWith("victim:"), GetParam().Victim);
    // Searches by the probe's label and not the object's name, as one case puts the victim on an
    // object called "victimHolder".
    for (auto& o : engine_.Objects())
        for (Probe* p : o->GetComponents<Probe>())
            EXPECT_NE(p->Label(), "victim") << "still on '" << o->Path() << "'";
}

// Does for the cases what MakeProbe does for fixture tests. The cases call it inside a scene's
// builder, where OnCreate is deferred, so handlers set on the returned probe are in time.
Probe* NewProbe(Engine& e, Journal& j, const std::string& name) {
    return e.CreateObject(name)->AddComponent<Probe>(j, name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkedBeforeItsStart,
    ::testing::Values(
        // How a duplicate singleton or ad provider removes itself.
        EarlyMarkCase{"DestroysItsObjectInItsOwnOnCreate",
                      [](Engine& e, Journal& j) {
                          NewProbe(e, j, "bystander");
                          // Marks the whole object from within the callback. OnCreate has run, so
                          // OnDestroy is owed, but the mark stops OnStart in the step that
                          // follows.
                          NewProbe(e, j, "victim")->OnCreateDo = [](Probe& self) { Destroy(self.Object()); };
                      },
                      {"victim:Create", "victim:Destroy"}},
        EarlyMarkCase{"DestroysItselfInItsOwnOnCreate",
                      [](Engine& e, Journal& j) {
                          NewProbe(e, j, "bystander");
                          // Marks the component alone. Its object stays, so the search at the end
                          // of the test looks at the components on the objects left.
                          NewProbe(e, j, "victim")->OnCreateDo = [](Probe& self) { Destroy(&self); };
                      },
                      {"victim:Create", "victim:Destroy"}},
        EarlyMarkCase{"DestroyedByAnOnStartEarlierInTheSameStep",
                      [](Engine& e, Journal& j) {
                          Probe* bystander = NewProbe(e, j, "bystander");
                          Ref<Probe> victim = NewProbe(e, j, "victim");
                          // The bystander is older and starts first, so the victim is marked while
                          // its own OnStart is still waiting in the same step.
                          bystander->OnStartDo = [victim](Probe&) { Destroy(victim->Object()); };
                      },
                      {"victim:Create", "victim:Destroy"}},
        EarlyMarkCase{"AddedToAnObjectAlreadyMarked",
                      [](Engine& e, Journal& j) {
                          NewProbe(e, j, "bystander");
                          GameObject* doomed = e.CreateObject("victimHolder");
                          // The order matters: the object is marked first, so the component added
                          // next is covered by the mark from birth.
                          Destroy(doomed);
                          doomed->AddComponent<Probe>(j, "victim");
                      },
                      {}}, // born marked: no OnCreate, so no OnDestroy either
        EarlyMarkCase{"ParentedUnderAnObjectAlreadyMarked",
                      [](Engine& e, Journal& j) {
                          Probe* bystander = NewProbe(e, j, "bystander");
                          Probe* victim = NewProbe(e, j, "victim");
                          // The bystander's OnCreate runs before the victim's. Moving the victim
                          // under a marked parent marks it too, while its OnCreate is still
                          // pending; with no OnCreate there is no OnDestroy.
                          bystander->OnCreateDo = [victim](Probe& self) {
                              GameObject* doomed = self.Object()->GetEngine().CreateObject("doomed");
                              Destroy(doomed);
                              victim->Object()->SetParent(doomed);
                          };
                      },
                      {}}), // marked before its own OnCreate came round
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Lifecycle, ChildrenGetOnDestroyBeforeTheirParent) {
    Probe* root = MakeProbe("root");
    Probe* left = MakeProbe("left", root->Object());
    MakeProbe("leaf", left->Object());
    MakeProbe("right", root->Object());
    AddProbe(root->Object(), "root2");
    MakeProbe("bystander");
    // Marking the root takes in its subtree. Destruction goes depth first: "leaf" before "left",
    // then "right", and last the root's two probes in the order they were added.
    engine_.Destroy(root->Object());
    engine_.Step(Frame);
    EXPECT_THAT(journal_.Only("Destroy"), ElementsAre("leaf:Destroy", "left:Destroy", "right:Destroy",
                                                      "root:Destroy", "root2:Destroy"));
    // Stops the test if the list is not of size one, as the next line indexes it.
    ASSERT_EQ(engine_.Objects().size(), 1u);
    EXPECT_EQ(engine_.Objects()[0]->Name, "bystander");
}

TEST_F(Lifecycle, AnObjectCreatedInactiveAndNeverActivatedGetsNoOnDestroy) {
    GameObject* shelf = engine_.CreateObject("shelf");
    shelf->SetActive(false);
    GameObject* boxed = engine_.CreateObject("boxed", shelf);
    // Its object sits under an inactive parent, so no OnCreate runs here. The object's own flag
    // then goes off as well, and it misses the one moment when the shelf is active.
    AddProbe(boxed, "boxed");
    AddProbe(shelf, "shelf");
    MakeProbe("seen", shelf);
    boxed->SetActive(false); // stays off when its parent comes on
    // This one activation gives "shelf" and "seen" their OnCreate. They are therefore owed an
    // OnDestroy even though they are inactive again when destroyed.
    shelf->SetActive(true);
    shelf->SetActive(false);
    EXPECT_THAT(journal_.Lines(), ElementsAre("shelf:Create", "seen:Create"));
    engine_.Destroy(shelf);
    journal_.Clear();
    engine_.Step(Frame);
    // "boxed" is freed with the others but writes nothing, because OnDestroy goes only to
    // behaviours that had OnCreate.
    EXPECT_THAT(journal_.Lines(), ElementsAre("seen:Destroy", "shelf:Destroy"));
    EXPECT_TRUE(engine_.Objects().empty());
}

TEST_F(Lifecycle, DestroyingOneComponentLeavesTheObjectAndItsOtherComponents) {
    GameObject* o = engine_.CreateObject("o");
    Probe* keep = AddProbe(o, "keep");
    Probe* drop = AddProbe(o, "drop");
    Ref<Probe> dropRef = drop;
    engine_.Step(Frame);
    // Marks one component, not its object. The marked probe misses the update of the coming step
    // and is removed at its end, while its neighbour updates as usual.
    engine_.Destroy(drop);
    journal_.Clear();
    engine_.Step(Frame);
    EXPECT_THAT(journal_.Lines(), ElementsAre("keep:Update", "drop:Destroy"));
    EXPECT_EQ(dropRef, nullptr);
    ASSERT_EQ(o->Components().size(), 1u);
    EXPECT_EQ(o->Components()[0].get(), keep);
    journal_.Clear();
    engine_.Step(Frame);
    EXPECT_THAT(journal_.Lines(), ElementsAre("keep:Update"));
}

TEST_F(Lifecycle, AnObjectDestroyedFromOnDestroyGoesInTheSameStep) {
    Probe* first = MakeProbe("first");
    Probe* second = MakeProbe("second");
    Ref<GameObject> secondRef = second->Object();
    // The second object is marked while destruction is already under way. Destruction works in
    // rounds, so a further round of the same step takes it.
    first->OnDestroyDo = [&](Probe&) { engine_.Destroy(secondRef.Get()); };
    engine_.Destroy(first->Object());
    engine_.Step(Frame);
    EXPECT_THAT(journal_.Only("Destroy"), ElementsAre("first:Destroy", "second:Destroy"));
    EXPECT_EQ(secondRef, nullptr);
}

TEST_F(Lifecycle, ADestroyChainLongerThanTheRoundLimitIsCutWithAnErrorNamingWhatWasFreedWithoutOnDestroy) {
    // Three links more than there are rounds. With M rounds, links 0 to M-1 get OnDestroy, link M
    // is marked but gets none, and links M+1 and M+2 are not reached.
    const int length = Engine::MaxDestroyRounds + 3;
    // Shared with the handlers, which run again at shutdown, after this body has returned.
    auto links = std::make_shared<std::vector<Ref<GameObject>>>();
    auto& chain = *links;
    for (int i = 0; i < length; ++i)
        chain.emplace_back(MakeProbe("chain" + std::to_string(i))->Object());
    // Link i marks link i+1 from its OnDestroy, so a round uses up one link. The last link has no
    // successor and gets no handler.
    for (int i = 0; i + 1 < length; ++i)
        chain[i]->GetComponent<Probe>()->OnDestroyDo = [links, i](Probe&) { Destroy((*links)[i + 1].Get()); };
    engine_.Step(Frame);
    journal_.Clear();
    LogCapture log;
    engine_.Destroy(chain[0].Get());
    engine_.Step(Frame);

    EXPECT_EQ(journal_.Only("Destroy").size(), static_cast<size_t>(Engine::MaxDestroyRounds));
    const int cut = Engine::MaxDestroyRounds; // marked by the last round's OnDestroy
    // The object left over by the last round is freed all the same. What it loses is the callback,
    // and the error names it.
    EXPECT_EQ(chain[cut], nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "1 behaviour(s) freed without OnDestroy, the first on 'chain" +
                                                  std::to_string(cut) + "'"))
        << (log.Lines().empty() ? std::string("no line") : log.Lines().back().Text);
    // The rest of the chain was never reached: it lives on.
    EXPECT_NE(chain[cut + 1], nullptr);
    // Link M never ran its handler, so nothing marked the link after it.
    EXPECT_FALSE(chain[cut + 1]->IsDestroying());
}

TEST_F(Lifecycle, AChildParentedUnderAMarkedObjectGoesWithIt) {
    Probe* doomed = MakeProbe("doomed");
    Probe* late = MakeProbe("late");
    Ref<GameObject> lateRef = late->Object();
    engine_.Destroy(doomed->Object());
    // The parent is marked before the child arrives. The move passes the mark on, and the child
    // still gets its OnDestroy before the parent does.
    late->Object()->SetParent(doomed->Object());
    engine_.Step(Frame);
    EXPECT_THAT(journal_.Only("Destroy"), ElementsAre("late:Destroy", "doomed:Destroy"));
    EXPECT_EQ(lateRef, nullptr);
}

// A component whose destructor looks at its object's parent, as a widget leaving its panel would.
class ParentWatcher : public Component {
public:
    // Keeps a reference to the caller's string, which must outlive the component because the
    // destructor appends to it.
    explicit ParentWatcher(std::string& seen) : seen_(seen) {}
    ~ParentWatcher() override {
        // Reads the parent's name during destruction. That works only if children are freed while
        // their parents still exist, which is the rule the test below checks.
        if (Object() && Object()->Parent()) seen_ += Object()->Parent()->Name + ";";
    }

private:
    std::string& seen_;
};

TEST_F(Lifecycle, ChildrenAreFreedBeforeTheirParentsSoDestructorsNeverSeeAFreedParent) {
    std::string seen;
    // The child is older than its parent, so creation order alone would free the parent first.
    GameObject* child = engine_.CreateObject("child");
    child->AddComponent<ParentWatcher>(seen);
    GameObject* parent = engine_.CreateObject("parent");
    child->SetParent(parent);
    GameObject* grandchild = engine_.CreateObject("grandchild", child);
    grandchild->AddComponent<ParentWatcher>(seen);
    engine_.Destroy(parent);
    engine_.Step(Frame);
    // The grandchild goes first and records "child;", then the child records "parent;". Freed in
    // creation order, the child would have written first.
    EXPECT_EQ(seen, "child;parent;");
    EXPECT_TRUE(engine_.Objects().empty());
}

TEST_F(Lifecycle, ShutdownSendsOnApplicationQuitToEveryBehaviourThenDestroysEverything) {
    MakeProbe("a");
    Probe* b = MakeProbe("b");
    GameObject* never = engine_.CreateObject("never", b->Object());
    never->SetActive(false);
    // An object that was not active since the probe was added: no OnCreate, hence neither Quit nor
    // Destroy below.
    AddProbe(never, "never");
    journal_.Clear();
    engine_.Shutdown();
    EXPECT_THAT(journal_.Lines(), ElementsAre("a:Quit", "b:Quit", "a:Destroy", "b:Destroy"));
    EXPECT_TRUE(engine_.Objects().empty());
    // A step after shutdown does nothing. No step ran before it either, so the frame count is
    // still 0.
    engine_.Step(Frame);
    EXPECT_EQ(engine_.Time().Frame, 0u);
}

// Where a quit is asked for while the engine walks its objects. Two probes, "a" and "b", have started
// and updated once; Act asks for the quit from one place and runs the step (or build) around it.
struct QuitCase {
    const char* Name;
    // Receives the journal so that a case can make further probes and clear the lines of its own
    // preparation.
    std::function<void(Engine&, Journal&, Probe& a, Probe& b)> Act;
    std::vector<std::string> Lines; // the journal of Act
    friend void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.Name; }
};

Routine QuitNextFrame(Probe& p, Engine& e) {
    // Suspends here, so the rest runs while the engine is resuming routines in a step. Both
    // references are held across the wait and must stay valid until then.
    co_await NextFrame();
    p.Note("routine");
    e.Shutdown();
    // Reached because Shutdown, called during a walk, returns without destroying anything. The
    // expected lines place this note before the first Quit.
    p.Note("routine goes on");
}

// A system that quits from its Simulate once armed.
class QuittingSystem : public EngineSystem {
public:
    // Off at first, so that the step which starts the two probes passes without a quit.
    bool Armed = false;
    void Simulate(Engine& e) override {
        if (Armed) e.Shutdown();
    }
};

class QuitDuringAWalk : public EngineTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitDuringAWalk, WaitsForTheWalkToEndThenQuitsAndDestroysEverything) {
    // Shares the journal with the probes, so a frame drawn after the quit would show up as an
    // extra line in the exact comparison below.
    RenderProbe render(journal_);
    engine_.SetRenderer(&render);
    // "next built" appears in no expected list. The line would betray a scene load carried out
    // after the quit was asked for.
    engine_.SetBuildList({{0, "Start", nullptr}, {1, "Next", [&](Engine&) { journal_.Add("next built"); }}});
    engine_.AddSystem<QuittingSystem>();
    Probe* a = MakeProbe("a");
    Probe* b = MakeProbe("b");
    engine_.Step(Frame);
    journal_.Clear();

    GetParam().Act(engine_, journal_, *a, *b);
    EXPECT_THAT(journal_.Lines(), ::testing::ElementsAreArray(GetParam().Lines));
    EXPECT_TRUE(engine_.IsShutDown());
    EXPECT_TRUE(engine_.Objects().empty());
    const std::uint64_t frame = engine_.Time().Frame;
    // Step answers false once the engine has shut down, and the frame count stays where it was.
    EXPECT_FALSE(engine_.Step(Frame));
    EXPECT_EQ(engine_.Time().Frame, frame);
    // The renderer lives on this body's stack while the engine belongs to the fixture and outlives
    // it, so the pointer is taken back.
    engine_.SetRenderer(nullptr);
}

// Has the signature of a probe's handler, so a case can assign it directly to OnStartDo,
// OnDestroyDo or OnCreateDo.
void QuitFrom(Probe& p) {
    p.Object()->GetEngine().Shutdown();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuitDuringAWalk,
    ::testing::Values(
        // The rest of the step runs (b's update, the step's destruction); no scene load, no frame.
        QuitCase{"OnUpdate",
                 [](Engine& e, Journal&, Probe& a, Probe&) {
                     a.OnUpdateDo = [](Probe& self) {
                         // The load is requested before the quit and in the same update, yet the
                         // quit wins: scene 1 is not built.
                         self.Object()->GetEngine().LoadScene(1);
                         QuitFrom(self);
                     };
                     e.Step(1.0 / 60);
                 },
                 {"a:Update", "b:Update", "a:Quit", "b:Quit", "a:Destroy", "b:Destroy"}},
        QuitCase{"OnStart",
                 [](Engine& e, Journal& j, Probe&, Probe&) {
                     Probe* c = e.CreateObject("c")->AddComponent<Probe>(j, "c");
                     // OnCreate has already run, but OnStart waits for the next step, so the
                     // handler is in time. The clear below drops the Create line.
                     c->OnStartDo = QuitFrom;
                     j.Clear();
                     e.Step(1.0 / 60);
                 },
                 {"c:Start", "a:Update", "b:Update", "c:Update", "a:Quit", "b:Quit", "c:Quit", "a:Destroy",
                  "b:Destroy", "c:Destroy"}},
        QuitCase{"ADelayedCall",
                 [](Engine& e, Journal&, Probe& a, Probe&) {
                     // With a delay of 0 the call comes due in the very next step, after the
                     // updates. Capturing "a" by reference works because the quit waits, so the
                     // probe is alive throughout.
                     a.Invoke("quit", 0, [&a] {
                         a.Note("invoked");
                         QuitFrom(a);
                     });
                     e.Step(1.0 / 60);
                 },
                 {"a:Update", "b:Update", "a:invoked", "a:Quit", "b:Quit", "a:Destroy", "b:Destroy"}},
        QuitCase{"ARoutine",
                 [](Engine& e, Journal&, Probe& a, Probe&) {
                     // The routine goes on after the updates of the step below, where both of its
                     // notes come before the first Quit.
                     a.StartRoutine(QuitNextFrame(a, e));
                     e.Step(1.0 / 60);
                 },
                 {"a:Update", "b:Update", "a:routine", "a:routine goes on", "a:Quit", "b:Quit", "a:Destroy",
                  "b:Destroy"}},
        QuitCase{"ASystem",
                 [](Engine& e, Journal&, Probe&, Probe&) {
                     e.GetSystem<QuittingSystem>()->Armed = true;
                     e.Step(1.0 / 60);
                 },
                 {"a:Update", "b:Update", "a:Quit", "b:Quit", "a:Destroy", "b:Destroy"}},
        // The doomed object goes in the step's destruction, before the quit, so it gets no OnApplicationQuit.
        QuitCase{"OnDestroyInTheStep",
                 [](Engine& e, Journal& j, Probe&, Probe& b) {
                     Probe* doomed = e.CreateObject("doomed")->AddComponent<Probe>(j, "doomed");
                     doomed->OnDestroyDo = QuitFrom;
                     // "doomed" is younger than "b", so the mark set here comes before its first
                     // update: it starts but writes no Update line.
                     b.OnUpdateDo = [doomed](Probe& self) {
                         self.Object()->GetEngine().Destroy(doomed->Object());
                     };
                     j.Clear();
                     e.Step(1.0 / 60);
                 },
                 {"doomed:Start", "a:Update", "b:Update", "doomed:Destroy", "a:Quit", "b:Quit", "a:Destroy",
                  "b:Destroy"}},
        // Outside a step: a build's OnCreates all run first.
        QuitCase{"OnCreateInABuild",
                 [](Engine& e, Journal& j, Probe&, Probe&) {
                     e.Build([&] {
                         // The quit is asked for while the build's OnCreates are being run. "d"
                         // still gets its own, and both newcomers get Quit and Destroy although
                         // neither has started.
                         e.CreateObject("c")->AddComponent<Probe>(j, "c")->OnCreateDo = QuitFrom;
                         e.CreateObject("d")->AddComponent<Probe>(j, "d");
                     });
                 },
                 {"c:Create", "d:Create", "a:Quit", "b:Quit", "c:Quit", "d:Quit", "a:Destroy", "b:Destroy",
                  "c:Destroy", "d:Destroy"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ShutdownRounds, ObjectsStillMadeByOnDestroyAfterTheLastRoundAreNamedInAnError) {
    Journal journal;
    LogCapture log;
    {
        Engine e;
        // Every OnDestroy makes a successor: a loop no number of rounds ends.
        std::function<void(Engine&, int)> spawn = [&](Engine& in, int n) {
            // The label stays "heir" for the journal filter, while the object's name counts up so
            // that the error can tell which one was left over.
            Probe* p = in.CreateObject("heir" + std::to_string(n))->AddComponent<Probe>(journal, "heir");
            // The handler refers to the local function object by reference, so it has to run while
            // that is in scope; the Shutdown call below sees to it.
            p->OnDestroyDo = [&spawn, &in, n](Probe&) { spawn(in, n + 1); };
        };
        spawn(e, 0);
        e.Shutdown();
        // Each round destroys one heir and gets another. With M rounds, heir0 to heir(M-1) have
        // OnDestroy, and heirM is freed without it and named in the error.
        EXPECT_EQ(journal.Only("Destroy").size(), static_cast<size_t>(Engine::MaxDestroyRounds));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "1 object(s) freed without OnDestroy, the first 'heir" +
                                                      std::to_string(Engine::MaxDestroyRounds) + "'"));
    }
}

TEST_F(Lifecycle, PauseAndResumeReachEveryCreatedBehaviour) {
    MakeProbe("a");
    GameObject* hidden = engine_.CreateObject("hidden");
    hidden->SetActive(false);
    // Added to an inactive object, so it has no OnCreate and hears of neither the pause nor the
    // resume.
    AddProbe(hidden, "hidden");
    MakeProbe("b");
    journal_.Clear();
    // The whole walk for the pause ends before the resume begins, and both go in object order.
    engine_.SetPaused(true);
    engine_.SetPaused(false);
    EXPECT_THAT(journal_.Lines(), ElementsAre("a:Pause", "b:Pause", "a:Resume", "b:Resume"));
}

// ---------------------------------------------------------------------------------------------------------
// Which engine game code talks to

TEST(CurrentEngine, IsTheNewestLiveEngineAndFallsBackToAnOlderLiveOne) {
    // Declared first, so it is the oldest engine and outlives the other two. It is what remains to
    // fall back on.
    Engine base;
    auto first = std::make_unique<Engine>();
    EXPECT_EQ(&Engine::Current(), first.get());
    auto second = std::make_unique<Engine>();
    EXPECT_EQ(&Engine::Current(), second.get());
    // Replaced before it is gone, the way `engine = std::make_unique<Engine>()` does it.
    first.reset();
    // Destroying an engine that is not the current one must leave the current one alone.
    EXPECT_EQ(&Engine::Current(), second.get());
    second.reset();
    // With the newest engine gone the choice returns to the oldest, as the one in between is
    // already destroyed.
    EXPECT_EQ(&Engine::Current(), &base);
}

TEST(CurrentEngine, IsTheSteppingEngineDuringItsStep) {
    Journal journal;
    Engine outer;
    // Newer than "outer" and therefore the current engine outside a step. Without it the test
    // could not tell the stepping engine from the newest one.
    Engine inner;
    GameObject* o = outer.CreateObject("o");
    Probe* p = o->AddComponent<Probe>(journal, "o");
    p->OnUpdateDo = [&](Probe&) { journal.Add(&Engine::Current() == &outer ? "outer" : "other"); };
    outer.Step(1.0 / 60);
    EXPECT_THAT(journal.Lines(), ElementsAre("o:Create", "o:Start", "o:Update", "outer"));
    // The switch lasts for the step only; afterwards the newest engine is current again.
    EXPECT_EQ(&Engine::Current(), &inner);
}

} // namespace
} // namespace engine::testing_core
