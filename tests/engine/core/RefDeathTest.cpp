// Dereferencing a Ref whose target is missing stops the program with a line naming the type, in every
// build, instead of running on through a null pointer.
#include "engine/core/Engine.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace engine {
namespace {

class Scope : public Component {
public:
    int Magnification = 4;
};

// A reference to a Scope on an object, then left the way the case says.
struct DeadRefCase {
    std::string Name;
    std::function<Ref<Scope>(Engine&)> Make;
    bool ThroughArrow; // -> rather than *
    std::string Line;  // what the stop must print
};

void PrintTo(const DeadRefCase& c, std::ostream* out) {
    *out << c.Name;
}

Ref<Scope> Destroyed(Engine& engine) {
    GameObject* o = engine.CreateObject("rifle");
    Ref<Scope> ref = o->AddComponent<Scope>();
    engine.Destroy(o);
    engine.StepFrames(1);
    return ref;
}

Ref<Scope> ResetAfterUse(Engine& engine) {
    Ref<Scope> ref = engine.CreateObject("rifle")->AddComponent<Scope>();
    ref.Reset();
    return ref;
}

class RefDeathTest : public ::testing::TestWithParam<DeadRefCase> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(RefDeathTest, StopsWithALineNamingTheType) {
    const DeadRefCase& c = GetParam();
    EXPECT_DEATH(
        {
            Engine engine;
            Ref<Scope> ref = c.Make(engine);
            volatile int read = c.ThroughArrow ? ref->Magnification : (*ref).Magnification;
            (void)read;
        },
        c.Line);
}

const std::string Empty = "Ref<Scope> dereferenced while empty";
const std::string Gone = "Ref<Scope> dereferenced after its target was destroyed";

INSTANTIATE_TEST_SUITE_P(
    Cases, RefDeathTest,
    ::testing::Values(DeadRefCase{"NeverSetStar", [](Engine&) { return Ref<Scope>(); }, false, Empty},
                      DeadRefCase{"NullArrow", [](Engine&) { return Ref<Scope>(nullptr); }, true, Empty},
                      DeadRefCase{"ResetArrow", ResetAfterUse, true, Empty},
                      DeadRefCase{"DestroyedStar", Destroyed, false, Gone},
                      DeadRefCase{"DestroyedArrow", Destroyed, true, Gone}),
    [](const ::testing::TestParamInfo<DeadRefCase>& info) { return info.param.Name; });

TEST(Ref, ALiveTargetIsReachedThroughStarAndArrowUntilItIsDestroyed) {
    Engine engine;
    GameObject* o = engine.CreateObject("rifle");
    Scope* scope = o->AddComponent<Scope>();
    Ref<Scope> ref = scope;
    EXPECT_EQ(&*ref, scope);
    EXPECT_EQ(ref->Magnification, 4);
    engine.Destroy(o);
    EXPECT_EQ(&*ref, scope); // marked, but alive until the end of the step
    engine.StepFrames(1);
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_FALSE(ref);
}

} // namespace
} // namespace engine
