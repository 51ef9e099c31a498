// Finding objects and components, and the transform hierarchy.
#include "EngineTestSupport.h"
#include "engine/core/Log.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <gmock/gmock.h>
#include <ostream>

namespace engine::testing_core {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks lookups by tag, type and path, the tree of parents and children, the search for
// components, and the transforms composed along that tree. The tests build a small tree in the
// fixture's engine, change it, and compare what the queries answer; this helper turns object lists
// into names so that their order can be matched as well. The parameterised suites run one test
// body over a table of rows, whose fields hold the call to make or the path to look up. Moved
// objects are checked against matrices the test composes itself from the local transforms, so the
// engine's world transforms are not compared with themselves.
std::vector<std::string> Names(const std::vector<GameObject*>& objects) {
    std::vector<std::string> out;
    for (GameObject* o : objects)
        out.push_back(o->Name);
    return out;
}

class Finding : public EngineTest {};

TEST_F(Finding, ByTagSeesActiveObjectsOnlyInCreationOrder) {
    GameObject* a = engine_.CreateObject("a");
    GameObject* holder = engine_.CreateObject("holder");
    GameObject* b = engine_.CreateObject("b", holder);
    GameObject* off = engine_.CreateObject("off");
    GameObject* underOff = engine_.CreateObject("underOff", holder);
    GameObject* c = engine_.CreateObject("c");
    // Tagged in a different order from the one they were created in, so the expected a, b, c can
    // only come from creation order.
    for (GameObject* o : {c, b, a, off, underOff})
        o->Tag = "Enemy";
    off->SetActive(false);
    // This object's own active flag stays on; it drops out of the results because its new parent
    // is inactive.
    underOff->SetParent(off);
    EXPECT_THAT(Names(engine_.FindObjectsWithTag("Enemy")), ElementsAre("a", "b", "c"));
    EXPECT_EQ(engine_.FindWithTag("Enemy"), a);
    a->SetActive(false);
    // With the first match switched off, the next in creation order takes its place. The free
    // function gives the same kind of answer as the engine's method.
    EXPECT_EQ(FindWithTag("Enemy"), b);
    EXPECT_EQ(engine_.FindWithTag("Friend"), nullptr);
    EXPECT_THAT(FindObjectsWithTag("Friend"), IsEmpty());
}

TEST_F(Finding, ADestroyedObjectIsNoLongerFoundAfterTheStep) {
    GameObject* a = engine_.CreateObject("a");
    a->Tag = "Enemy";
    engine_.Destroy(a);
    // Destroy only marks the object; the step carries the destruction out, so the pointer must not
    // be used after this line.
    engine_.Step(Frame);
    EXPECT_EQ(engine_.FindWithTag("Enemy"), nullptr);
}

class Marker : public Component {};

// Every find, asked in the step in which an object (or component) was marked, answers as if it were
// already gone: it returns the live twin made in the same step.
struct MarkedFindCase {
    const char* Name;
    // Returning void* lets one table hold finds that give objects and finds that give components.
    std::function<void*(Engine&)> Find;
    friend void PrintTo(const MarkedFindCase& c, std::ostream* os) { *os << c.Name; }
};

class MarkedObjects : public EngineTest, public ::testing::WithParamInterface<MarkedFindCase> {};

// No step runs between the marking and the find, so the marked objects still exist and, being
// older than their twins, would be met first by a search that ignored the marks.
TEST_P(MarkedObjects, AreNeverFoundAndTheirLiveTwinIs) {
    auto make = [this] {
        GameObject* root = engine_.CreateObject("Screen");
        root->Tag = "Screen";
        root->AddComponent<Marker>();
        engine_.CreateObject("Panel", root)->AddComponent<Marker>();
        return root;
    };
    GameObject* doomed = make();
    // A component marked on an object that stays, ahead of a live one of the same type.
    GameObject* keeper = engine_.CreateObject("Keeper");
    // For the search by type, the markers on the doomed root and its panel and this first one on
    // the keeper must be passed over, which leaves the keeper's second marker as the oldest live
    // one.
    engine_.Destroy(keeper->AddComponent<Marker>());
    Marker* liveMarker = keeper->AddComponent<Marker>();
    engine_.Destroy(doomed);
    GameObject* twin = make();
    void* found = GetParam().Find(engine_);
    // The entries turn into void* from the same pointer types the finds return, so equal addresses
    // mean the same object.
    std::vector<void*> live = {twin, twin->Find("Panel"), liveMarker};
    EXPECT_NE(std::find(live.begin(), live.end(), found), live.end()) << "found something marked, or nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkedObjects,
    ::testing::Values(
        MarkedFindCase{"FindWithTag", [](Engine& e) -> void* { return e.FindWithTag("Screen"); }},
        MarkedFindCase{"FindObjectsWithTag",
                       [](Engine& e) -> void* {
                           auto all = e.FindObjectsWithTag("Screen");
                           // Exactly one result is accepted. If the marked object were listed too
                           // there would be two, and the null returned then fails the test.
                           return all.size() == 1 ? all[0] : nullptr;
                       }},
        MarkedFindCase{"FindObjectOfType", [](Engine& e) -> void* { return e.FindObjectOfType<Marker>(); }},
        MarkedFindCase{"FindByPathRoot", [](Engine& e) -> void* { return e.FindByPath("Screen"); }},
        MarkedFindCase{"FindByPathChild", [](Engine& e) -> void* { return e.FindByPath("Screen/Panel"); }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Finding, AChildMarkedForDestructionIsNotFoundByNameButItsReplacementIs) {
    GameObject* stand = engine_.CreateObject("Stand");
    GameObject* old = engine_.CreateObject("Rifle", stand);
    engine_.Destroy(old);
    GameObject* replacement = engine_.CreateObject("Rifle", stand);
    EXPECT_EQ(stand->Find("Rifle"), replacement);
    // With both children of that name marked, the search has nothing left and answers null,
    // although no step has removed either of them yet.
    engine_.Destroy(replacement);
    EXPECT_EQ(stand->Find("Rifle"), nullptr);
}

// Canvas ─ Menu ─ Play
//        │      └ Quit (inactive)
//        └ Menu (a second one, with Help)
class Paths : public EngineTest {
protected:
    // Creation order matters here: the first "Menu" has to come before the second among the
    // children of the canvas, because the path tests depend on which one a name reaches first.
    void SetUp() override {
        canvas_ = engine_.CreateObject("Canvas");
        menu_ = engine_.CreateObject("Menu", canvas_);
        play_ = engine_.CreateObject("Play", menu_);
        quit_ = engine_.CreateObject("Quit", menu_);
        quit_->SetActive(false);
        menu2_ = engine_.CreateObject("Menu", canvas_);
        help_ = engine_.CreateObject("Help", menu2_);
        // A second root of the same name, holding what the first does not.
        engine_.CreateObject("Extra", engine_.CreateObject("Canvas"));
    }
    // Filled by SetUp, which runs anew before each test, so a test may rearrange the tree freely.
    GameObject *canvas_, *menu_, *play_, *quit_, *menu2_, *help_;
};

struct PathCase {
    const char* Path;
    const char* Found; // the Path() of what is found, or "" for nothing
    // The quotes make the row with an empty path visible in a failure message.
    friend void PrintTo(const PathCase& c, std::ostream* os) { *os << '"' << c.Path << '"'; }
};

class ChildPaths : public Paths, public ::testing::WithParamInterface<PathCase> {};

TEST_P(ChildPaths, FindFromTheCanvasFollowsNamesSeparatedBySlashes) {
    GameObject* found = canvas_->Find(GetParam().Path);
    // A null result is turned into an empty string, so the rows that expect nothing are checked by
    // the same comparison as the others.
    EXPECT_EQ(found ? found->Path() : "", GetParam().Found);
}

// Below the starting object a name settles on its first match and the search does not back up.
// "Menu/Help" goes into the first Menu, finds no Help there and gives up, although the second Menu
// has one.
INSTANTIATE_TEST_SUITE_P(Cases, ChildPaths,
                         ::testing::Values(PathCase{"Menu", "Canvas/Menu"},
                                           PathCase{"Menu/Play", "Canvas/Menu/Play"},
                                           PathCase{"Menu/Quit", "Canvas/Menu/Quit"}, // inactive counts
                                           PathCase{"Menu/Help", ""},                 // first Menu only
                                           PathCase{"Play", ""},                      // not a direct child
                                           PathCase{"Menu/Play/Deeper", ""}, PathCase{"Nope", ""},
                                           PathCase{"", ""}));

class RootPaths : public Paths, public ::testing::WithParamInterface<PathCase> {};

TEST_P(RootPaths, FindByPathStartsFromARootObject) {
    GameObject* found = engine_.FindByPath(GetParam().Path);
    EXPECT_EQ(found ? found->Path() : "", GetParam().Found);
}

// Among the roots a failed branch is not the end: "Canvas/Extra" fails under the first Canvas and
// is then found under the second. Both have the same path text, so the expected string cannot tell
// them apart, but only the second holds an Extra.
INSTANTIATE_TEST_SUITE_P(Cases, RootPaths,
                         ::testing::Values(PathCase{"Canvas", "Canvas"},
                                           PathCase{"Canvas/Menu/Play", "Canvas/Menu/Play"},
                                           PathCase{"Canvas/Menu/Quit", "Canvas/Menu/Quit"},
                                           PathCase{"Canvas/Extra", "Canvas/Extra"}, // second Canvas
                                           PathCase{"Menu/Play", ""},                // Menu is not a root
                                           PathCase{"Canvas/Nope", ""}, PathCase{"Nope", ""}));

TEST_F(Paths, HierarchyQueriesAgreeWithTheTree) {
    EXPECT_EQ(play_->Root(), canvas_);
    EXPECT_TRUE(play_->IsChildOf(canvas_));
    EXPECT_FALSE(canvas_->IsChildOf(play_));
    EXPECT_EQ(canvas_->ChildCount(), 2u);
    EXPECT_EQ(canvas_->Child(1), menu2_);
    // An index past the last child gives null instead of failing.
    EXPECT_EQ(canvas_->Child(2), nullptr);
    EXPECT_EQ(quit_->SiblingIndex(), 1u);
    // Moving Quit to index 0 pushes Play back to index 1. Quit is inactive, yet it keeps its place
    // in the list and is counted like the others.
    quit_->SetSiblingIndex(0);
    EXPECT_THAT(Names(menu_->Children()), ElementsAre("Quit", "Play"));
    EXPECT_THAT(Names(engine_.RootObjects()), ElementsAre("Canvas", "Canvas"));
}

TEST_F(Paths, SetParentMovesTheObjectBetweenChildLists) {
    // The moved object goes to the end of its new parent's list, behind Help.
    play_->SetParent(menu2_);
    EXPECT_THAT(Names(menu_->Children()), ElementsAre("Quit"));
    EXPECT_THAT(Names(menu2_->Children()), ElementsAre("Help", "Play"));
    // The text is the same as before the move, since both parents are called "Menu" and sit under
    // the same canvas. A path does not identify an object uniquely.
    EXPECT_EQ(play_->Path(), "Canvas/Menu/Play");
    // A null parent makes the object a root, which is why a path that starts with its name finds
    // it afterwards.
    play_->SetParent(nullptr);
    EXPECT_EQ(play_->Parent(), nullptr);
    EXPECT_EQ(engine_.FindByPath("Play"), play_);
}

// Either call would close a loop in the tree, and walks up the parents, like the one in
// ComposedFromLocals, would not end. Both are refused with one logged error apiece, and the tree
// stays as it was.
TEST_F(Paths, AnObjectCannotBecomeAChildOfItsOwnDescendant) {
    LogCapture log;
    canvas_->SetParent(play_);
    canvas_->SetParent(canvas_);
    EXPECT_EQ(canvas_->Parent(), nullptr);
    EXPECT_EQ(play_->ChildCount(), 0u);
    EXPECT_EQ(log.Count(LogLevel::Error), 2u);
}

// An object's own flag and its effective state are separate. Play keeps its own flag while the
// menu is off, so it returns with the menu; Quit was switched off by itself and stays off.
TEST_F(Paths, DeactivatingAParentHidesTheWholeBranchAndReactivatingRestoresOnlyWhatWasOn) {
    menu_->SetActive(false);
    EXPECT_FALSE(play_->ActiveInHierarchy());
    EXPECT_TRUE(play_->ActiveSelf());
    menu_->SetActive(true);
    EXPECT_TRUE(play_->ActiveInHierarchy());
    EXPECT_FALSE(quit_->ActiveInHierarchy());
}

// ---------------------------------------------------------------------------------------------------------
// Components

class Collider : public Component {};
class Widget : public Component {
public:
    explicit Widget(int id = 0) : Id(id) {}
    int Id;
};
// Derives from Widget, so a search for widgets must also accept a button, while a search for
// buttons must not accept a plain widget.
class Button : public Widget {
public:
    using Widget::Widget;
};

class Components : public EngineTest {};

TEST_F(Components, GetComponentFindsTheFirstOfATypeOrASubtypeInOrder) {
    GameObject* o = engine_.CreateObject("o");
    o->AddComponent<Collider>();
    Button* button = o->AddComponent<Button>(1);
    Widget* widget = o->AddComponent<Widget>(2);
    // The collider comes first but has the wrong type; the button is the next component and
    // matches as a subtype, ahead of the plain widget.
    EXPECT_EQ(o->GetComponent<Widget>(), button);
    EXPECT_EQ(o->GetComponent<Button>(), button);
    EXPECT_EQ(o->GetComponent<Probe>(), nullptr);
    EXPECT_THAT(o->GetComponents<Widget>(), ElementsAre(button, widget));
}

// The sibling order under the root is off, branch, late. Depth first means the branch is searched
// to its end before the next sibling, so the widget on the leaf, two levels down, comes ahead of
// the one on "late", one level down.
TEST_F(Components, InChildrenSearchesDepthFirstAndSkipsInactiveObjectsUnlessAsked) {
    GameObject* root = engine_.CreateObject("root");
    GameObject* off = engine_.CreateObject("off", root);
    Widget* hidden = off->AddComponent<Widget>(1);
    off->SetActive(false);
    GameObject* branch = engine_.CreateObject("branch", root);
    GameObject* leaf = engine_.CreateObject("leaf", branch);
    Widget* deep = leaf->AddComponent<Widget>(2);
    Widget* shallow = engine_.CreateObject("late", root)->AddComponent<Widget>(3);

    EXPECT_EQ(root->GetComponentInChildren<Widget>(), deep);
    EXPECT_EQ(root->GetComponentInChildren<Widget>(true), hidden);
    EXPECT_THAT(root->GetComponentsInChildren<Widget>(), ElementsAre(deep, shallow));
    EXPECT_THAT(root->GetComponentsInChildren<Widget>(true), ElementsAre(hidden, deep, shallow));
    // The upward search begins with the object itself, so the leaf finds its own widget. The
    // branch has none and neither has the root, which gives null; the widget below it does not
    // count.
    EXPECT_EQ(leaf->GetComponentInParent<Widget>(), deep);
    EXPECT_EQ(branch->GetComponentInParent<Widget>(), nullptr);
    root->SetActive(false);
    // An inactive starting object hides its whole branch, even the objects whose own flags are on.
    EXPECT_EQ(root->GetComponentInChildren<Widget>(), nullptr);
}

TEST_F(Components, FindObjectOfTypeSkipsInactiveObjectsUnlessAsked) {
    GameObject* off = engine_.CreateObject("off");
    Widget* hidden = off->AddComponent<Widget>(1);
    off->SetActive(false);
    EXPECT_EQ(FindObjectOfType<Widget>(), nullptr);
    // The flag lets inactive objects take part. Without it, the search further down passes over
    // the older hidden widget and returns the younger one that is shown.
    EXPECT_EQ(FindObjectOfType<Widget>(true), hidden);
    Widget* shown = engine_.CreateObject("on")->AddComponent<Widget>(2);
    EXPECT_EQ(engine_.FindObjectOfType<Widget>(), shown);
}

TEST_F(Components, BehaviourCountCountsStartedBehaviours) {
    MakeProbe("a");
    MakeProbe("b");
    // A behaviour is counted once its Start has run, which happens in a step, so two freshly made
    // probes still give 0.
    EXPECT_EQ(engine_.BehaviourCount(), 0u);
    engine_.Step(Frame);
    EXPECT_EQ(engine_.BehaviourCount(), 2u);
}

// ---------------------------------------------------------------------------------------------------------
// Transforms

constexpr float Tolerance = 1e-5f;

// Copies both arguments first, so an expression with a cost or a side effect is evaluated once
// instead of three times. The do-while wrapper makes the macro act as a single statement, also
// after an if without braces.
#define EXPECT_VEC3_NEAR(actual, expected)                                                                   \
    do {                                                                                                     \
        Vec3 a_ = (actual), e_ = (expected);                                                                 \
        EXPECT_NEAR(a_.x, e_.x, Tolerance);                                                                  \
        EXPECT_NEAR(a_.y, e_.y, Tolerance);                                                                  \
        EXPECT_NEAR(a_.z, e_.z, Tolerance);                                                                  \
    } while (0)

// Angles compared the short way round, so 359.9999 matches 0.
#define EXPECT_ANGLES_NEAR(actual, expected)                                                                 \
    do {                                                                                                     \
        Vec3 a_ = (actual), e_ = (expected);                                                                 \
        for (int i_ = 0; i_ < 3; ++i_)                                                                       \
            EXPECT_NEAR(Math::DeltaAngle(a_[i_], e_[i_]), 0, 1e-3) << "axis " << i_;                         \
    } while (0)

// A rotation check that ignores the sign of the quaternion.
void ExpectSameRotation(Quat a, Quat b) {
    // For unit quaternions the dot product is the cosine of half the angle between them, so 1 and
    // -1 both mean the same rotation. The cosine is flat near 1: this tolerance still lets through
    // about half a degree.
    EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5f);
}

class Transforms : public EngineTest {
protected:
    void SetUp() override {
        // Base at (1, 2, 3), turned 90 degrees to the right, twice the size; arm one unit ahead of it.
        base_ = engine_.CreateObject("base");
        base_->SetLocalPosition({1, 2, 3});
        base_->SetLocalEulerAngles({0, 90, 0});
        base_->SetLocalScale({2, 2, 2});
        arm_ = engine_.CreateObject("arm", base_);
        arm_->SetLocalPosition({0, 0, 1});
    }
    GameObject *base_, *arm_;
};

TEST_F(Transforms, AChildsWorldPlacementComposesItsParents) {
    // The arm's local (0, 0, 1) is doubled by the base's scale to (0, 0, 2), turned to (2, 0, 0)
    // by its quarter turn, and moved by (1, 2, 3) to (3, 2, 3).
    EXPECT_VEC3_NEAR(arm_->Position(), Vec3(3, 2, 3));
    EXPECT_VEC3_NEAR(arm_->Forward(), Vec3(1, 0, 0));
    EXPECT_VEC3_NEAR(arm_->LossyScale(), Vec3(2, 2, 2));
    arm_->SetLocalEulerAngles({0, 90, 0});
    EXPECT_VEC3_NEAR(arm_->Forward(), Vec3(0, 0, -1));
    // The turns about Y add up, 90 from the base and 90 from the arm.
    EXPECT_ANGLES_NEAR(arm_->EulerAngles(), Vec3(0, 180, 0));
}

// The world transform composed from scratch, from the local transforms up the chain.
Mat4 ComposedFromLocals(const GameObject* o) {
    // Starts as the identity and gains one transform per level on its left, so a point passes
    // through the object's own transform first and the root's last. Swapping the factors would
    // apply the parents in the wrong order.
    Mat4 m(1);
    for (; o; o = o->Parent())
        m = glm::translate(Mat4(1), o->LocalPosition()) * glm::mat4_cast(o->LocalRotation()) *
            glm::scale(Mat4(1), o->LocalScale()) * m;
    return m;
}

void ExpectSameMatrix(const Mat4& a, const Mat4& b) {
    // Matrices in glm are indexed by column first, so a[3] is the translation.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(a[c][r], b[c][r], 1e-4f) << "column " << c << " row " << r;
}

// Every change that moves an object (its own or an ancestor's, or its place in the tree), made after the
// world transforms were read, shows in the next read of the whole branch below it.
struct MoveCase {
    const char* Name;
    // Receives three of the objects the test builds; the shelf is a separate root that serves as a
    // new parent in the rows that move the branch elsewhere.
    std::function<void(GameObject* top, GameObject* middle, GameObject* shelf)> Move;
    friend void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.Name; }
};

class WorldTransformsAfterAMove : public EngineTest, public ::testing::WithParamInterface<MoveCase> {};

// The world transforms are read first, so that a value kept from before the move would be noticed
// afterwards. Then one row makes its change, and the top, the middle and the four bones are
// compared with what their local transforms now give.
TEST_P(WorldTransformsAfterAMove, MatchTheLocalTransformsComposedUpTheChain) {
    // shelf; top ─ middle ─ chain of four bones.
    GameObject* shelf = engine_.CreateObject("shelf");
    shelf->SetLocalPosition({-4, 1, 0});
    shelf->SetLocalEulerAngles({0, 30, 0});
    GameObject* top = engine_.CreateObject("top");
    top->SetLocalPosition({1, 2, 3});
    top->SetLocalEulerAngles({10, 20, 30});
    GameObject* middle = engine_.CreateObject("middle", top);
    middle->SetLocalPosition({0, 1, 0});
    // An uneven scale above turned bones is the hard case: the stretch no longer lines up with the
    // bones' own axes.
    middle->SetLocalScale({2, 1, 0.5f});
    std::vector<GameObject*> branch = {top, middle};
    for (int i = 0; i < 4; ++i) {
        branch.push_back(engine_.CreateObject("bone", branch.back()));
        branch.back()->SetLocalPosition({0, 0.5f, 0.25f});
        branch.back()->SetLocalEulerAngles({5, 0, 0});
    }
    std::vector<Mat4> before;
    // The version of each object before the move, at the same index as its matrix in the list
    // above.
    std::vector<std::uint32_t> versions;
    for (GameObject* o : branch) {
        (void)o->Position(), (void)o->WorldToLocal(); // read once, as a frame would
        before.push_back(o->LocalToWorld());
        versions.push_back(o->TransformVersion());
    }
    GetParam().Move(top, middle, shelf);
    for (size_t i = 0; i < branch.size(); ++i) {
        GameObject* o = branch[i];
        SCOPED_TRACE(o->Path());
        // Composed from local values alone, so it does not depend on a world transform the engine
        // may have kept.
        const Mat4 expected = ComposedFromLocals(o);
        // Whatever moved says so by its version, before anything reads it (a reader that kept the old
        // matrix relies on it); reads leave the version alone.
        if (expected != before[i]) {
            // Objects above the moved one keep their matrix and are not held to this: when the
            // middle moves, the top is left out and the middle and bones are checked.
            EXPECT_NE(o->TransformVersion(), versions[i]);
        }
        // Taken after the move and before the read below, so a read that changed the version would
        // show up as a difference.
        const std::uint32_t moved = o->TransformVersion();
        (void)o->LocalToWorld();
        EXPECT_EQ(o->TransformVersion(), moved);
        ExpectSameMatrix(o->LocalToWorld(), expected);
        ExpectSameMatrix(o->WorldToLocal(), glm::inverse(expected));
        EXPECT_VEC3_NEAR(o->Position(), Vec3(expected[3]));
        // The fourth component 1 makes the matrix apply its translation too, as a point needs;
        // with 0 it would be treated as a direction.
        EXPECT_VEC3_NEAR(o->TransformPoint({1, 0, 0}), Vec3(expected * Vec4(1, 0, 0, 1)));
        // The Quat constructor takes w first, so this is the identity. The loop then puts each
        // parent's rotation on the left, the same order as in ComposedFromLocals.
        Quat rotation(1, 0, 0, 0);
        for (const GameObject* a = o; a; a = a->Parent())
            rotation = a->LocalRotation() * rotation;
        ExpectSameRotation(o->Rotation(), rotation);
        // How long each local axis is in the world. Not the product of the local scales: the bones are
        // turned under the stretched middle, so its stretch does not fall on their axes one for one.
        Vec3 scale;
        for (int a = 0; a < 3; ++a)
            scale[a] = glm::length(Vec3(expected[a]));
        // Column a of the matrix is where local axis a ends up, so its length is that axis's
        // scale. Lengths carry no sign, which is enough here because no scale in this test is
        // negative.
        EXPECT_VEC3_NEAR(o->LossyScale(), scale);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WorldTransformsAfterAMove,
                         ::testing::Values(MoveCase{"TopLocalPosition",
                                                    [](GameObject* t, GameObject*, GameObject*) {
                                                        t->SetLocalPosition({5, 0, 0});
                                                    }},
                                           MoveCase{"TopLocalRotation",
                                                    [](GameObject* t, GameObject*, GameObject*) {
                                                        t->SetLocalRotation(Math::FromEuler({0, 45, 0}));
                                                    }},
                                           MoveCase{"TopLocalScale",
                                                    [](GameObject* t, GameObject*, GameObject*) {
                                                        t->SetLocalScale({3, 3, 3});
                                                    }},
                                           MoveCase{"TopLocalEulerAngles",
                                                    [](GameObject* t, GameObject*, GameObject*) {
                                                        t->SetLocalEulerAngles({0, 0, 90});
                                                    }},
                                           MoveCase{"MiddleWorldPosition",
                                                    [](GameObject*, GameObject* m, GameObject*) {
                                                        // Set in world space, so the middle must work out a
                                                        // new local position under the turned top. The top
                                                        // itself does not move.
                                                        m->SetPosition({0, 0, 9});
                                                    }},
                                           MoveCase{"MiddleWorldRotation",
                                                    [](GameObject*, GameObject* m, GameObject*) {
                                                        m->SetRotation(Math::FromEuler({90, 0, 0}));
                                                    }},
                                           MoveCase{"MiddleEulerAngles",
                                                    [](GameObject*, GameObject* m, GameObject*) {
                                                        m->SetEulerAngles({0, 270, 0});
                                                    }},
                                           MoveCase{"MiddleRotatedInItsOwnFrame",
                                                    [](GameObject*, GameObject* m, GameObject*) {
                                                        m->Rotate({0, 15, 0});
                                                    }},
                                           MoveCase{"MiddleRotatedInTheWorld",
                                                    [](GameObject*, GameObject* m, GameObject*) {
                                                        m->Rotate({1, 0, 0}, 20, Space::World);
                                                    }},
                                           MoveCase{"MiddleTranslated",
                                                    [](GameObject*, GameObject* m, GameObject*) {
                                                        m->Translate({0, 0, 2});
                                                    }},
                                           MoveCase{"MiddleLooksAtAPoint",
                                                    [](GameObject*, GameObject* m, GameObject*) {
                                                        m->LookAt({9, 9, 9});
                                                    }},
                                           MoveCase{"TopParentedKeepingItsWorldPlacement",
                                                    [](GameObject* t, GameObject*, GameObject* shelf) {
                                                        // With true the branch stays where it is in the
                                                        // world and the top's local values change instead;
                                                        // with false, in the next row, the local values stay
                                                        // and the whole branch moves with the shelf.
                                                        t->SetParent(shelf, true);
                                                    }},
                                           MoveCase{"TopParentedKeepingItsLocalPlacement",
                                                    [](GameObject* t, GameObject*, GameObject* shelf) {
                                                        t->SetParent(shelf, false);
                                                    }},
                                           MoveCase{"MiddleMadeARoot",
                                                    [](GameObject*, GameObject* m, GameObject*) {
                                                        // Keeping the local placement while leaving the top
                                                        // means that the top's position and turn drop out of
                                                        // the world transform of the middle and its bones.
                                                        m->SetParent(nullptr, false);
                                                    }},
                                           MoveCase{"ParentOfTheTopMovedAfterParenting",
                                                    [](GameObject* t, GameObject*, GameObject* shelf) {
                                                        t->SetParent(shelf, false);
                                                        (void)t->Position();
                                                        // The position is read between the parenting and
                                                        // this move, so the world transform is up to date
                                                        // under the new parent once more, and the shelf's
                                                        // change has to reach the branch through the new
                                                        // link.
                                                        shelf->SetLocalPosition({0, -3, 0});
                                                    }}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Transforms, SettingTheWorldPlacementOfAChildSolvesForItsLocalOne) {
    arm_->SetPosition({1, 2, 7});
    // From the base at (1, 2, 3) the target is (0, 0, 4) away. Undoing the quarter turn gives (-4,
    // 0, 0), and dividing by the scale of 2 gives (-2, 0, 0).
    EXPECT_VEC3_NEAR(arm_->LocalPosition(), Vec3(-2, 0, 0));
    arm_->SetRotation(Math::Identity());
    ExpectSameRotation(arm_->LocalRotation(), Math::FromEuler(0, -90, 0));
    arm_->SetEulerAngles({0, 45, 0});
    // A world angle of 45 under a base turned by 90 leaves -45, which is the same as 315.
    EXPECT_ANGLES_NEAR(arm_->LocalEulerAngles(), Vec3(0, 315, 0));
}

// One input separates the three kinds: (0, 0, 1) becomes (3, 2, 3) as a point, (1, 0, 0) as a
// direction and (2, 0, 0) as a vector.
TEST_F(Transforms, PointsTakePlacementRotationAndScaleDirectionsOnlyRotationVectorsRotationAndScale) {
    EXPECT_VEC3_NEAR(base_->TransformPoint({0, 0, 1}), Vec3(3, 2, 3));
    EXPECT_VEC3_NEAR(base_->InverseTransformPoint({3, 2, 3}), Vec3(0, 0, 1));
    EXPECT_VEC3_NEAR(base_->TransformDirection({0, 0, 1}), Vec3(1, 0, 0));
    EXPECT_VEC3_NEAR(base_->InverseTransformDirection({1, 0, 0}), Vec3(0, 0, 1));
    EXPECT_VEC3_NEAR(base_->TransformVector({0, 0, 1}), Vec3(2, 0, 0));
    EXPECT_VEC3_NEAR(base_->InverseTransformVector({2, 0, 0}), Vec3(0, 0, 1));
    Vec3 p(-4.5f, 0.25f, 9);
    // The round trip uses the arm, two levels deep, so the inverse has to undo the base's
    // transform as well as the arm's own.
    EXPECT_VEC3_NEAR(arm_->InverseTransformPoint(arm_->TransformPoint(p)), p);
    EXPECT_VEC3_NEAR(Vec3(arm_->LocalToWorld() * Vec4(p, 1)), arm_->TransformPoint(p));
    EXPECT_VEC3_NEAR(Vec3(arm_->WorldToLocal() * Vec4(arm_->TransformPoint(p), 1)), p);
}

TEST_F(Transforms, SetParentKeepsTheWorldPlacementWhenAskedAndTheLocalOneOtherwise) {
    GameObject* loose = engine_.CreateObject("loose");
    loose->SetLocalPosition({5, 0, 0});
    loose->SetLocalEulerAngles({0, 180, 0});
    loose->SetParent(base_, true);
    EXPECT_VEC3_NEAR(loose->Position(), Vec3(5, 0, 0));
    EXPECT_VEC3_NEAR(loose->Forward(), Vec3(0, 0, -1));
    EXPECT_VEC3_NEAR(loose->LossyScale(), Vec3(1, 1, 1));
    // To keep a world scale of 1 under a base scaled by 2, the local scale has to become 0.5.
    EXPECT_VEC3_NEAR(loose->LocalScale(), Vec3(0.5f, 0.5f, 0.5f));

    GameObject* local = engine_.CreateObject("local");
    local->SetLocalPosition({0, 0, 1});
    local->SetParent(base_, false);
    EXPECT_VEC3_NEAR(local->LocalPosition(), Vec3(0, 0, 1));
    EXPECT_VEC3_NEAR(local->Position(), Vec3(3, 2, 3));

    arm_->SetParent(nullptr); // back to a root, staying where it is
    // As a root the arm has nothing above it, so its local values must take over the world ones:
    // the position (3, 2, 3) and the scale of 2 it used to get from the base.
    EXPECT_VEC3_NEAR(arm_->LocalPosition(), Vec3(3, 2, 3));
    EXPECT_VEC3_NEAR(arm_->LocalScale(), Vec3(2, 2, 2));
}

// A turned child of a stretched parent: the stretch falls on whichever of the child's axes the turn
// brought along it (and with a 45-degree turn on two of them, slanted: a shear).
TEST_F(Transforms, WorldScaleIsHowLongEachLocalAxisIsInTheWorld) {
    struct Case {
        const char* What;
        Vec3 ParentScale, ChildAngles, Scale;
    };
    // An axis halfway between X and Y has the parts 0.707 and 0.707. Stretching X by 2 gives 1.414
    // and 0.707, whose length is the root of 2 + 0.5.
    const float slant = std::sqrt(2.5f); // (2, 1, 1) on an axis 45 degrees between X and Y
    // In the first row a quarter turn about Y lays the child's Z along the parent's X, so the
    // stretch of 2 appears on Z. In the mirrored row the minus sign moves to Z in the same way.
    const Case cases[] = {
        {"turned a quarter about Y", {2, 1, 1}, {0, 90, 0}, {1, 1, 2}},
        {"turned a quarter about Z", {1, 3, 1}, {0, 0, 90}, {3, 1, 1}},
        {"turned about the stretched axis", {2, 1, 1}, {30, 0, 0}, {2, 1, 1}},
        {"under a mirroring parent", {-1, 1, 1}, {0, 90, 0}, {1, 1, -1}},
        {"turned 45 degrees about Z", {2, 1, 1}, {0, 0, 45}, {slant, slant, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        GameObject* parent = engine_.CreateObject("parent");
        parent->SetLocalEulerAngles({0, 30, 0}); // the parent's own turn changes no length
        parent->SetLocalScale(c.ParentScale);
        GameObject* child = engine_.CreateObject("child", parent);
        child->SetLocalEulerAngles(c.ChildAngles);
        EXPECT_VEC3_NEAR(child->LossyScale(), c.Scale);
        for (int a = 0; a < 3; ++a) {
            Vec3 axis(0);
            axis[a] = 1;
            // Measures the same scale a second way, by sending a unit axis into the world. A
            // length cannot be negative, so the mirrored case is compared without its sign.
            EXPECT_NEAR(glm::length(child->TransformVector(axis)), std::abs(c.Scale[a]), Tolerance);
        }
    }
}

// Re-parenting under (or out from under) a turned, stretched parent, the world matrix stays as it was:
// each case's world matrix is a rotation times a scale on both sides, so a local scale can keep it.
TEST_F(Transforms, SetParentKeepsTheWholeWorldMatrixUnderTurnedStretchedParents) {
    struct Parent {
        // When set, the object has no parent at all and the other three fields are not read.
        bool Root;
        Vec3 Position, Angles, Scale;
    };
    struct Case {
        const char* What;
        Parent From, To;
        Vec3 ChildAngles, ChildScale; // local, under From
    };
    const Parent root{true, {}, {}, {}};
    // The turns are quarter turns relative to each parent, so a parent's stretch falls squarely on
    // one axis of the child and causes no shear. In the first row the child's Z lies along the
    // stretched X, so its local scale there must drop from 3 to 1.5.
    const Case cases[] = {
        {"into a parent stretched along X", // a quarter turn from it: its stretch falls on the child's Z
         root,
         {false, {1, 2, 3}, {0, 30, 0}, {2, 1, 1}},
         {0, 120, 0},
         {1, 1, 3}},
        {"out to the root", {false, {1, 2, 3}, {0, 30, 0}, {2, 1, 1}}, root, {0, 90, 0}, {1, 1, 3}},
        {"from one stretched parent to another",
         {false, {0, 1, 0}, {0, 0, 90}, {1, 3, 1}},
         {false, {4, 0, -2}, {0, 0, 90}, {2, 1, 1}},
         {90, 0, 0},
         {1, 2, 1}},
    };
    // Gives null for the root, which CreateObject and SetParent below both take to mean no parent.
    auto make = [this](const Parent& p) -> GameObject* {
        if (p.Root) return nullptr;
        GameObject* o = engine_.CreateObject("parent");
        o->SetLocalPosition(p.Position);
        o->SetLocalEulerAngles(p.Angles);
        o->SetLocalScale(p.Scale);
        return o;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        GameObject* child = engine_.CreateObject("child", make(c.From));
        child->SetLocalPosition({0.5f, -1, 2});
        child->SetLocalEulerAngles(c.ChildAngles);
        child->SetLocalScale(c.ChildScale);
        // Read before the move and copied, since the child itself is changed by the re-parenting.
        const Mat4 before = child->LocalToWorld();
        const Vec3 scaleBefore = child->LossyScale();
        // In the last row the child's world scale is (1, 2, 3), as its Z lies along the first
        // parent's Y, stretched by 3. Under the second parent, stretched by 2 along X, the local
        // scale that keeps it is (0.5, 2, 3).
        child->SetParent(make(c.To), true);
        ExpectSameMatrix(child->LocalToWorld(), before);
        EXPECT_VEC3_NEAR(child->LossyScale(), scaleBefore);
    }
}

TEST_F(Transforms, APointAtNegativeLocalZIsBehind) {
    GameObject* eye = engine_.CreateObject("eye");
    eye->SetPosition({0, 1, 0});
    eye->SetEulerAngles({0, 90, 0}); // looking along +X
    // Forward is +Z in local space. Seen from an eye that faces +X, a point 10 units along +X has
    // local z = 10, and one on the opposite side has -10.
    EXPECT_GT(eye->InverseTransformPoint({10, 1, 0}).z, 0);
    EXPECT_LT(eye->InverseTransformPoint({-10, 1, 0}).z, 0);
    EXPECT_LT(eye->InverseTransformPoint({0, 1, 10}).x, 0); // +Z is on the eye's left
}

TEST_F(Transforms, RotateAndTranslateWorkInTheObjectsOwnFrameOrTheWorlds) {
    GameObject* o = engine_.CreateObject("o");
    o->SetEulerAngles({0, 90, 0});
    o->Translate({0, 0, 2}); // along its own forward, +X
    EXPECT_VEC3_NEAR(o->Position(), Vec3(2, 0, 0));
    o->Translate({0, 0, 2}, Space::World);
    EXPECT_VEC3_NEAR(o->Position(), Vec3(2, 0, 2));

    o->Rotate({-90, 0, 0}); // pitch up about its own right (world -Z)
    EXPECT_VEC3_NEAR(o->Forward(), Vec3(0, 1, 0));
    // Resets the rotation before the same angles are applied in the world's frame, so the two
    // results can be set side by side; the position is left alone.
    o->SetEulerAngles({0, 90, 0});
    o->Rotate({-90, 0, 0}, Space::World); // about the world's X, which is its forward
    EXPECT_VEC3_NEAR(o->Forward(), Vec3(1, 0, 0));
    // Turning about its own forward axis leaves forward as it was, so the roll shows in the up
    // direction instead.
    EXPECT_VEC3_NEAR(o->Up(), Vec3(0, 0, -1));
    o->SetEulerAngles({0, 0, 0});
    // This overload takes an axis and an angle in degrees; a quarter turn about Y carries the
    // right direction from +X to -Z.
    o->Rotate(Vec3(0, 1, 0), 90);
    EXPECT_VEC3_NEAR(o->Right(), Vec3(0, 0, -1));
}

TEST_F(Transforms, LookAtTurnsForwardTowardsThePoint) {
    GameObject* o = engine_.CreateObject("o");
    o->SetPosition({1, 1, 1});
    // The target differs from the position in z alone, so the way to it is straight along -Z and
    // up is free to stay vertical.
    o->LookAt({1, 1, -9});
    EXPECT_VEC3_NEAR(o->Forward(), Vec3(0, 0, -1));
    EXPECT_VEC3_NEAR(o->Up(), Vec3(0, 1, 0));
    // The arm stands at (3, 2, 3), so this target is straight above it and the look direction is
    // parallel to the world's up. Up gives no hint about the roll in that case, so forward alone
    // is checked. The arm also has a turned parent, so the world direction must be converted into
    // a local rotation.
    arm_->LookAt({3, 12, 3});
    EXPECT_VEC3_NEAR(arm_->Forward(), Vec3(0, 1, 0));
}

} // namespace
} // namespace engine::testing_core
