/*
 * Exercises the life of a per-type instance: created on first request, found when one already sits
 * in the scene, guarded against duplicates, and made anew after destruction. Each test builds its
 * own engine.
 */
#include "game/common/Singleton.h"

#include <gtest/gtest.h>

using namespace engine;

namespace game {
namespace {

class Courier : public Singleton<Courier> {
public:
    int Deliveries = 0;
};

TEST(Singleton, InstanceCreatesAnObjectNamedAfterTheTypeOnFirstUse) {
    Engine e;
    Courier* c = Courier::Instance();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Object()->Name, "Courier");
    EXPECT_EQ(Courier::Instance(), c);
    EXPECT_EQ(e.Objects().size(), 1u);
}

// Replaces the creation step, so nothing is stored until Instance is asked.
class Lookout : public Singleton<Lookout> {
public:
    void OnCreate() override {}
};

TEST(Singleton, InstanceFindsAnExistingObjectBeforeCreatingOne) {
    Engine e;
    Lookout* placed = nullptr;
    e.Build([&] { placed = e.CreateObject("Roof")->AddComponent<Lookout>(); });
    // The empty OnCreate stored nothing, so this has to come from a lookup; the single object
    // confirms none was added.
    EXPECT_EQ(Lookout::Instance(), placed);
    EXPECT_EQ(e.Objects().size(), 1u);
}

TEST(Singleton, ALaterDuplicateDestroysItsOwnObject) {
    Engine e;
    Courier* first = Courier::Instance();
    GameObject* dupObject = nullptr;
    e.Build([&] {
        dupObject = e.CreateObject("Duplicate");
        dupObject->AddComponent<Courier>();
    });
    // Taken while the duplicate is alive; the Ref turns null once it is destroyed, while the raw
    // pointer would dangle.
    Ref<GameObject> dup = dupObject;
    e.Step(1.0 / 60);
    EXPECT_FALSE(dup);
    EXPECT_EQ(Courier::Instance(), first);
}

TEST(Singleton, ADestroyedInstanceIsReplacedByANewOne) {
    Engine e;
    Courier* first = Courier::Instance();
    first->Deliveries = 3;
    e.Destroy(first->Object());
    e.Step(1.0 / 60);
    Courier* next = Courier::Instance();
    ASSERT_NE(next, nullptr);
    // A fresh counter proves replacement; comparing addresses would not, as memory can be reused.
    EXPECT_EQ(next->Deliveries, 0);
    EXPECT_TRUE(next->Object()->ActiveInHierarchy());
}

} // namespace
} // namespace game
