// Multicast events: order of handlers, and changes to the handler list made while it is being raised.
#include "engine/core/Event.h"

#include <gmock/gmock.h>
#include <string>
#include <vector>

namespace engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Pins down what Event does when handlers are added, removed or re-raised, both between raises and
// from inside one. Handlers in the fixture's tests append to one shared log, and comparing that
// whole log checks order and absence as well as presence. Together the cases say that a removal
// counts at once, even for a raise already under way, while an addition waits for a later raise.
// The member and no-argument cases build their own events.
class Events : public ::testing::Test {
protected:
    // A handler that notes "<name><value>".
    Event<int>::Handler Noting(std::string name) {
        return [this, name](int v) { calls_.push_back(name + std::to_string(v)); };
    }
    Event<int> event_;
    std::vector<std::string> calls_;
};

TEST_F(Events, RaiseCallsEveryHandlerInSubscriptionOrderWithTheArguments) {
    event_.Subscribe(Noting("a"));
    event_.Subscribe(Noting("b"));
    event_.Subscribe(Noting("c"));
    event_.Raise(1);
    event_.Raise(2);
    EXPECT_THAT(calls_, ElementsAre("a1", "b1", "c1", "a2", "b2", "c2"));
    EXPECT_EQ(event_.Count(), 3u);
}

TEST_F(Events, UnsubscribeRemovesOnlyThatHandlerAndIgnoresUnknownTokens) {
    event_.Subscribe(Noting("a"));
    EventToken b = event_.Subscribe(Noting("b"));
    event_.Subscribe(Noting("c"));
    EXPECT_NE(b, 0u);
    event_.Unsubscribe(b);
    // Repeating a spent token, passing zero or passing a number no subscription here holds must
    // leave a and c alone, as the count of 2 confirms.
    event_.Unsubscribe(b);
    event_.Unsubscribe(0);
    event_.Unsubscribe(9999);
    event_.Raise(1);
    EXPECT_THAT(calls_, ElementsAre("a1", "c1"));
    EXPECT_EQ(event_.Count(), 2u);
}

TEST_F(Events, AHandlerSubscribedDuringARaiseIsFirstCalledByTheNextRaise) {
    event_.Subscribe([&](int v) {
        calls_.push_back("a" + std::to_string(v));
        if (v == 1) event_.Subscribe(Noting("late"));
    });
    event_.Subscribe(Noting("b"));
    event_.Raise(1);
    EXPECT_THAT(calls_, ElementsAre("a1", "b1"));
    EXPECT_EQ(event_.Count(), 3u);
    event_.Raise(2);
    EXPECT_THAT(calls_, ElementsAre("a1", "b1", "a2", "b2", "late2"));
}

TEST_F(Events, AHandlerUnsubscribedByAnEarlierOneDuringARaiseIsNotCalled) {
    EventToken victim = 0;
    // Captures victim by reference, since its token does not exist until the later Subscribe
    // returns; in the second raise that token is spent and the call does nothing.
    event_.Subscribe([&](int v) {
        calls_.push_back("killer" + std::to_string(v));
        event_.Unsubscribe(victim);
    });
    victim = event_.Subscribe(Noting("victim"));
    event_.Subscribe(Noting("after"));
    event_.Raise(1);
    event_.Raise(2);
    EXPECT_THAT(calls_, ElementsAre("killer1", "after1", "killer2", "after2"));
}

TEST_F(Events, AHandlerCanUnsubscribeItselfDuringARaise) {
    EventToken self = 0;
    std::string captured = "once";
    // The token is captured by reference because it is assigned after the closure is built, while
    // the string is a copy inside the closure and would die with it if unsubscribing destroyed the
    // handler at once.
    self = event_.Subscribe([&, captured](int v) {
        event_.Unsubscribe(self);
        calls_.push_back(captured + std::to_string(v)); // its captures are still alive after unsubscribing
    });
    event_.Subscribe(Noting("b"));
    event_.Raise(1);
    event_.Raise(2);
    EXPECT_THAT(calls_, ElementsAre("once1", "b1", "b2"));
    EXPECT_EQ(event_.Count(), 1u);
}

TEST_F(Events, ANestedRaiseCallsEveryHandlerAndTheOuterRaiseCarriesOn) {
    event_.Subscribe([&](int v) {
        calls_.push_back("a" + std::to_string(v));
        // The inner raise runs to its end inside handler a, so a2 and b2 come before the outer
        // raise reaches b with 1.
        if (v == 1) event_.Raise(2);
    });
    event_.Subscribe(Noting("b"));
    event_.Raise(1);
    EXPECT_THAT(calls_, ElementsAre("a1", "a2", "b2", "b1"));
}

TEST_F(Events, ChangesDuringANestedRaiseSettleWhenTheOutermostEnds) {
    EventToken b = 0;
    event_.Subscribe([&](int v) {
        calls_.push_back("a" + std::to_string(v));
        if (v == 1) {
            event_.Raise(2);
            // The inner raise has ended but the outer one is still on its first handler, so b must
            // drop out of it and late must stay out of it: neither b1 nor late1 appears.
            event_.Unsubscribe(b);
            event_.Subscribe(Noting("late"));
        }
    });
    b = event_.Subscribe(Noting("b"));
    event_.Raise(1);
    EXPECT_THAT(calls_, ElementsAre("a1", "a2", "b2"));
    calls_.clear();
    event_.Raise(3);
    EXPECT_THAT(calls_, ElementsAre("a3", "late3"));
}

TEST_F(Events, AHandlerSubscribedAndUnsubscribedInTheSameRaiseIsNeverCalled) {
    event_.Subscribe([&](int v) {
        if (v == 1) event_.Unsubscribe(event_.Subscribe(Noting("ghost")));
    });
    event_.Raise(1);
    event_.Raise(2);
    EXPECT_THAT(calls_, IsEmpty());
    EXPECT_EQ(event_.Count(), 1u);
}

TEST_F(Events, ClearDuringARaiseStopsTheRestOfIt) {
    // Clearing also drops the handler that is running, so the count ends at 0 and the second raise
    // finds nobody.
    event_.Subscribe([&](int) { event_.Clear(); });
    event_.Subscribe(Noting("b"));
    event_.Raise(1);
    event_.Raise(2);
    EXPECT_THAT(calls_, IsEmpty());
    EXPECT_EQ(event_.Count(), 0u);
}

struct Listener {
    std::vector<std::string> Heard;
    void OnShot(std::string what, int count) { Heard.push_back(what + std::to_string(count)); }
};

TEST(EventMembers, AMemberOperationReceivesEveryArgument) {
    Event<std::string, int> shot;
    Listener l;
    EventToken t = shot.Subscribe(&l, &Listener::OnShot);
    shot.Raise("hit", 3);
    shot.Unsubscribe(t);
    shot.Raise("miss", 1);
    EXPECT_THAT(l.Heard, ElementsAre("hit3"));
}

TEST(EventMembers, AnEventWithoutArgumentsRaises) {
    Event<> ping;
    int count = 0;
    ping.Subscribe([&] { ++count; });
    ping.Raise();
    ping.Raise();
    EXPECT_EQ(count, 2);
}

} // namespace
} // namespace engine
