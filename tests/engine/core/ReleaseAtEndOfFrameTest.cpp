// An object handed to ReleaseAtEndOfFrame lives on through the rest of the frame step, the event that
// dropped it included, and is freed at the step's destruction point; shutdown frees what is still held.
#include "EngineTestSupport.h"
#include "engine/core/Event.h"

#include <gmock/gmock.h>
#include <memory>

namespace engine::testing_core {
namespace {

using ::testing::ElementsAre;

// Notes its own end; its Closed event has a second subscriber that still uses it after the first one
// has dropped it, as an ad's close event does.
struct Tracked {
    // Only a reference to the journal is kept, so the journal must outlive the object: the
    // destructor writes its last line there.
    Tracked(Journal& journal, std::string name) : Journal_(journal), Name(std::move(name)) {}
    ~Tracked() { Journal_.Add(Name + ":freed"); }
    Journal& Journal_;
    std::string Name;
    Event<> Closed;
    int Closes = 0;
};

// held_ is the one owner of the tracked object until its Closed event moves it into
// ReleaseAtEndOfFrame. From then on the journal tells when it was freed.
class DeferredRelease : public EngineTest {
protected:
    // A tracked object the probe drops from inside the object's own event, the way an ad is dropped.
    std::unique_ptr<Tracked> MakeTracked(const std::string& name) {
        // The caller must store the result in held_ before raising Closed, because the first
        // subscriber releases whatever held_ has at that moment.
        auto t = std::make_unique<Tracked>(journal_, name);
        // The subscribers use this raw pointer, since held_ is already empty when the second one
        // runs.
        Tracked* raw = t.get();
        t->Closed.Subscribe([this, raw] {
            journal_.Add(raw->Name + ":released");
            engine::ReleaseAtEndOfFrame(std::move(held_));
        });
        t->Closed.Subscribe([this, raw] {
            ++raw->Closes; // a use after free here if the release freed it at once
            journal_.Add(raw->Name + ":still there");
        });
        return t;
    }
    std::unique_ptr<Tracked> held_;
    RenderProbe renderer_{journal_};
};

// Marks the simulate stage in the journal, so that a test can place a release before or after it.
class NoteSimulate : public EngineSystem {
public:
    explicit NoteSimulate(Journal& journal) : journal_(journal) {}
    void Simulate(Engine&) override { journal_.Add("simulate"); }

private:
    Journal& journal_;
};

TEST_F(DeferredRelease, TheObjectOutlivesItsEventAndTheStepAndGoesAfterTheStepsOnDestroys) {
    engine_.SetRenderer(&renderer_);
    engine_.AddSystem<NoteSimulate>(journal_);
    Probe* closer = MakeProbe("closer");
    Probe* doomed = MakeProbe("doomed");
    // Both probes get a step behind them first. Its lines are cleared below, so the list checked
    // covers a single step.
    engine_.Step(Frame);
    held_ = MakeTracked("ad");
    closer->OnUpdateDo = [&](Probe& p) {
        p.OnUpdateDo = nullptr;
        held_->Closed.Raise();
        Destroy(doomed->Object());
    };
    journal_.Clear();
    engine_.Step(Frame);
    // doomed has no Update line because closer destroys it earlier in the same step. The ad goes
    // after doomed's OnDestroy and still before the render.
    EXPECT_THAT(journal_.Lines(), ElementsAre("closer:Update", "ad:released", "ad:still there", "simulate",
                                              "doomed:Destroy", "ad:freed", "render"));
    EXPECT_EQ(engine_.HeldForRelease(), 0u);
}

TEST_F(DeferredRelease, WhatIsReleasedBeforeTheDestructionPointGoesThereAndWhatAfterItAtTheNextOne) {
    engine_.SetRenderer(&renderer_);
    struct Case {
        const char* Where;
        std::function<void()> Arrange; // makes the release happen there
        // True when the release comes no later than the destruction point of the step that the
        // loop runs.
        bool FreedInTheFirstStep;
    };
    const Case cases[] = {
        {"in an OnDestroy",
         [&] {
             // The probe lives through one step, and Destroy only marks it. Its OnDestroy, and the
             // release in it, then come in the loop's step.
             Probe* p = MakeProbe("goes");
             p->OnDestroyDo = [&](Probe&) { held_->Closed.Raise(); };
             engine_.Step(Frame);
             Destroy(p->Object());
         },
         true},
        {"outside a step", [&] { held_->Closed.Raise(); }, true},
        {"in a render",
         [&] {
             // The render follows the destruction point, so this release has to wait for the next
             // step.
             renderer_.OnRender = [&](Engine&) {
                 renderer_.OnRender = nullptr;
                 held_->Closed.Raise();
             };
         },
         false},
    };
    // The cases share one engine, so each must leave nothing held; a leftover would spoil the next
    // case's count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Where);
        journal_.Clear();
        held_ = MakeTracked("ad");
        c.Arrange();
        engine_.Step(Frame);
        EXPECT_THAT(journal_.Lines(), ::testing::Contains("ad:still there"));
        EXPECT_EQ(journal_.Containing("ad:freed").size(), c.FreedInTheFirstStep ? 1u : 0u)
            << ::testing::PrintToString(journal_.Lines());
        EXPECT_EQ(engine_.HeldForRelease(), c.FreedInTheFirstStep ? 0u : 1u);
        if (!c.FreedInTheFirstStep) {
            journal_.Clear();
            engine_.Step(Frame);
            // The whole list can be checked here: no probe is left to write a line, so the step
            // shows just the freeing and the render.
            EXPECT_THAT(journal_.Lines(), ElementsAre("ad:freed", "render"));
            EXPECT_EQ(engine_.HeldForRelease(), 0u);
        }
    }
}

TEST_F(DeferredRelease, ADestructorThatReleasesMoreHasItFreedAtTheSamePoint) {
    struct Chain {
        std::shared_ptr<Tracked> Next;
        Journal* Notes = nullptr;
        // This runs while the engine is freeing what it holds, so the release adds to that work
        // midway. Notes is used unchecked and must be set before the object dies.
        ~Chain() {
            Notes->Add("first:freed");
            engine::ReleaseAtEndOfFrame(std::move(Next));
        }
    };
    auto first = std::make_unique<Chain>();
    first->Next = std::make_shared<Tracked>(journal_, "second");
    first->Notes = &journal_;
    engine_.ReleaseAtEndOfFrame(std::move(first));
    // Only the first object counts as held; the second still belongs to it.
    EXPECT_EQ(engine_.HeldForRelease(), 1u);
    engine_.Step(Frame);
    EXPECT_THAT(journal_.Lines(), ElementsAre("first:freed", "second:freed"));
    EXPECT_EQ(engine_.HeldForRelease(), 0u);
}

TEST(DeferredReleaseAtShutdown, WhatIsReleasedWhileTheGameQuitsIsFreedByTheShutdownOrTheDestructor) {
    Journal journal;
    // Weak pointers show when the last owner is gone without keeping the object alive. They and
    // the journal stand outside the engine's scope, so both can be read after its destructor.
    std::weak_ptr<Tracked> inQuit, inDestroy, afterShutdown;
    {
        Engine e;
        GameObject* o = e.CreateObject("manager");
        auto* p = o->AddComponent<Probe>(journal, "manager");
        auto quitting = std::make_shared<Tracked>(journal, "in quit");
        auto destroying = std::make_shared<Tracked>(journal, "in destroy");
        inQuit = quitting;
        inDestroy = destroying;
        e.Step(1.0 / 60);
        // The lambda refers to a local of this scope, so the shutdown has to run before the scope
        // ends.
        p->OnDestroyDo = [&destroying](Probe&) { ReleaseAtEndOfFrame(std::move(destroying)); };
        // Held for a step that never comes.
        e.ReleaseAtEndOfFrame(std::move(quitting));
        EXPECT_FALSE(inQuit.expired());
        e.Shutdown();
        EXPECT_TRUE(inQuit.expired()) << "held before the shutdown";
        EXPECT_TRUE(inDestroy.expired()) << "released by an OnDestroy of the shutdown";
        EXPECT_EQ(e.HeldForRelease(), 0u);
        auto late = std::make_shared<Tracked>(journal, "late");
        afterShutdown = late;
        e.ReleaseAtEndOfFrame(std::move(late));
        EXPECT_FALSE(afterShutdown.expired()) << "no step frees it any more, the engine's end does";
    }
    EXPECT_TRUE(afterShutdown.expired());
    // The order matters too: what was already held goes before what an OnDestroy of the shutdown
    // released, and the late one goes last.
    EXPECT_THAT(journal.Containing(":freed"), ElementsAre("in quit:freed", "in destroy:freed", "late:freed"));
}

} // namespace
} // namespace engine::testing_core
