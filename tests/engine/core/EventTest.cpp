// Multicast events: order of handlers, and changes to the handler list made while it is being raised.
#include "engine/core/Event.h"

#include <gmock/gmock.h>
#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Raises events whose handlers write a name and the raised value into a list, so one comparison
// shows who was called, in what order and by which raise. The fixture tests subscribe by token,
// and many change the handler list from inside a running handler. Connections repeats such cases
// with ScopedConnection, where the subscription lasts as long as the object holding it. The
// remaining tests cover events destroyed before their connections or during a raise, member
// functions as handlers, and events that only their owner can raise.
class Events : public ::testing::Test {
protected:
    // A handler that notes "<name><value>".
    Event<int>::Handler Noting(std::string name) {
        // The name is captured by copy, since the parameter is gone by the time the handler runs.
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
    // Zero is never a valid token here, which lets other tests use it as the value before
    // subscribing.
    EXPECT_NE(b, 0u);
    event_.Unsubscribe(b);
    // A used token, zero and a number never handed out must all leave a and c in place.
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
    // The new handler already counts as subscribed, although the raise that added it passed it
    // over.
    EXPECT_EQ(event_.Count(), 3u);
    event_.Raise(2);
    EXPECT_THAT(calls_, ElementsAre("a1", "b1", "a2", "b2", "late2"));
}

TEST_F(Events, AHandlerUnsubscribedByAnEarlierOneDuringARaiseIsNotCalled) {
    // Captured by reference because the token does not exist yet when the first handler is made.
    // That handler has to subscribe first so that it runs before its victim.
    EventToken victim = 0;
    event_.Subscribe([&](int v) {
        calls_.push_back("killer" + std::to_string(v));
        event_.Unsubscribe(victim);
    });
    victim = event_.Subscribe(Noting("victim"));
    event_.Subscribe(Noting("after"));
    event_.Raise(1);
    // The first handler unsubscribes the same token again, which by now must do nothing.
    event_.Raise(2);
    EXPECT_THAT(calls_, ElementsAre("killer1", "after1", "killer2", "after2"));
}

TEST_F(Events, AHandlerCanUnsubscribeItselfDuringARaise) {
    EventToken self = 0;
    std::string captured = "once";
    self = event_.Subscribe([&, captured](int v) {
        // The event may drop this handler from its list but must not destroy it until the call
        // returns, as the next line still reads a captured string.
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
        // The check on v stops the recursion: only the raise of 1 starts another. The inner raise
        // runs through a2 and b2 before the outer one reaches b1.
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
            // The inner raise is complete after this line but the outer one is still walking the
            // list. Removing b now must therefore suppress b1, and the late handler must wait,
            // even though one raise has already ended.
            event_.Raise(2);
            event_.Unsubscribe(b);
            event_.Subscribe(Noting("late"));
        }
    });
    b = event_.Subscribe(Noting("b"));
    event_.Raise(1);
    EXPECT_THAT(calls_, ElementsAre("a1", "a2", "b2"));
    calls_.clear();
    // A fresh raise shows the settled list: b is gone and the late handler is called once.
    event_.Raise(3);
    EXPECT_THAT(calls_, ElementsAre("a3", "late3"));
}

TEST_F(Events, AHandlerSubscribedAndUnsubscribedInTheSameRaiseIsNeverCalled) {
    event_.Subscribe([&](int v) {
        // Subscribe returns the token that Unsubscribe takes at once, so the ghost exists only
        // between the two calls.
        if (v == 1) event_.Unsubscribe(event_.Subscribe(Noting("ghost")));
    });
    event_.Raise(1);
    event_.Raise(2);
    EXPECT_THAT(calls_, IsEmpty());
    EXPECT_EQ(event_.Count(), 1u);
}

TEST_F(Events, ClearDuringARaiseStopsTheRestOfIt) {
    // Clear also removes the handler that is running, so the second raise finds an empty list.
    event_.Subscribe([&](int) { event_.Clear(); });
    event_.Subscribe(Noting("b"));
    event_.Raise(1);
    event_.Raise(2);
    EXPECT_THAT(calls_, IsEmpty());
    EXPECT_EQ(event_.Count(), 0u);
}

// Connections made through a sink end with whoever holds them.
class Connections : public Events {
protected:
    // Bound to the fixture's own event, which exists by now because base class members are
    // constructed first.
    Sink<int> sink_{event_};
};

TEST_F(Connections, AConnectionEndsWhenItsHolderIsDestroyed) {
    struct Holder {
        ScopedConnection Link;
    };
    auto holder = std::make_unique<Holder>();
    holder->Link = sink_.Connect(Noting("held"));
    // The result has to be kept in a variable: a discarded ScopedConnection is destroyed at the
    // end of the statement and would end the subscription with it.
    ScopedConnection other = sink_.Connect(Noting("other"));
    event_.Raise(1);
    holder.reset();
    event_.Raise(2);
    EXPECT_THAT(calls_, ElementsAre("held1", "other1", "other2"));
    EXPECT_EQ(sink_.Count(), 1u);
}

TEST_F(Connections, MovingHandsTheSubscriptionOnAndResetEndsIt) {
    ScopedConnection first = sink_.Connect(Noting("a"));
    ScopedConnection second = std::move(first);
    EXPECT_FALSE(first.Connected());
    first.Reset(); // the moved-from connection ends nothing
    event_.Raise(1);
    EXPECT_TRUE(second.Connected());
    ScopedConnection third = sink_.Connect(Noting("b"));
    // Second held a and now holds b, so the raise of 2 reaches b alone.
    second = std::move(third); // assigning over a connection ends the one it held
    event_.Raise(2);
    second.Reset();
    event_.Raise(3);
    EXPECT_THAT(calls_, ElementsAre("a1", "b2"));
    EXPECT_EQ(event_.Count(), 0u);
}

TEST_F(Connections, AHolderDestroyedInsideARaiseIsNotCalledAgainInIt) {
    struct Holder {
        ScopedConnection Link;
    };
    // Each case: which holder the first handler destroys.
    for (const std::string victim : {"self", "next"}) {
        SCOPED_TRACE(victim);
        calls_.clear();
        auto self = std::make_unique<Holder>();
        auto next = std::make_unique<Holder>();
        std::string captured = "killer";
        // The holders are captured by reference, so the handler can destroy the one that owns its
        // own connection while it runs.
        self->Link = sink_.Connect([&, captured](int v) {
            (victim == "self" ? self : next).reset();
            calls_.push_back(captured + std::to_string(v)); // its captures outlive its own connection
        });
        next->Link = sink_.Connect(Noting("next"));
        ScopedConnection last = sink_.Connect(Noting("last"));
        // With self, the handler ends its own connection, yet next and last are still called in
        // this raise. With next, that holder is gone before its turn, and in the second raise
        // resetting the empty pointer again does nothing.
        event_.Raise(1);
        event_.Raise(2);
        if (victim == "self")
            EXPECT_THAT(calls_, ElementsAre("killer1", "next1", "last1", "next2", "last2"));
        else
            EXPECT_THAT(calls_, ElementsAre("killer1", "last1", "killer2", "last2"));
        // One holder is already empty, which reset accepts. Clearing everything gives the second
        // case an event without handlers.
        self.reset();
        next.reset();
        last.Reset();
        EXPECT_EQ(event_.Count(), 0u);
    }
}

TEST_F(Connections, AConnectionMadeDuringARaiseIsFirstCalledByTheNextOne) {
    ScopedConnection late;
    ScopedConnection first = sink_.Connect([&](int v) {
        calls_.push_back("a" + std::to_string(v));
        // Stored outside the handler, so the connection survives the call; a local variable would
        // end it on return.
        if (v == 1) late = sink_.Connect(Noting("late"));
    });
    event_.Raise(1);
    EXPECT_TRUE(late.Connected());
    event_.Raise(2);
    late.Reset();
    event_.Raise(3);
    EXPECT_THAT(calls_, ElementsAre("a1", "a2", "late2", "a3"));
}

TEST_F(Connections, AConnectionMadeAndEndedInTheSameRaiseIsNeverCalled) {
    ScopedConnection first = sink_.Connect([&](int v) {
        // The ghost is a local of the if statement and ends right there, while the raise is still
        // running.
        if (v == 1) ScopedConnection ghost = sink_.Connect(Noting("ghost"));
    });
    event_.Raise(1);
    event_.Raise(2);
    EXPECT_THAT(calls_, IsEmpty());
    EXPECT_EQ(event_.Count(), 1u);
}

TEST(EventOwners, AConnectionOutlivingItsEventEndsNothing) {
    // Declared outside the block so that it outlives the event it is connected to.
    ScopedConnection link;
    {
        Event<> ping;
        link = ping.GetSink().Connect([] {});
        EXPECT_TRUE(link.Connected());
    }
    EXPECT_FALSE(link.Connected());
    // Must not reach for the event, which no longer exists.
    link.Reset();
}

TEST(EventOwners, AnEventDestroyedByOneOfItsHandlersCallsNoOtherHandler) {
    auto ping = std::make_unique<Event<>>();
    std::vector<std::string> calls;
    ScopedConnection killer = ping->GetSink().Connect([&] {
        calls.push_back("killer");
        // Destroys the event while its Raise is still on the stack, so Raise must notice this and
        // return without touching its own members or the next handler.
        ping.reset();
    });
    ScopedConnection after = ping->GetSink().Connect([&] { calls.push_back("after"); });
    ping->Raise();
    EXPECT_THAT(calls, ElementsAre("killer"));
    EXPECT_FALSE(after.Connected());
}

struct Listener {
    std::vector<std::string> Heard;
    void OnShot(std::string what, int count) { Heard.push_back(what + std::to_string(count)); }
};

TEST(EventMembers, AMemberOperationReceivesEveryArgument) {
    Event<std::string, int> shot;
    Listener l;
    // The event is given a pointer to the listener, which must therefore stay alive for as long as
    // it is subscribed.
    EventToken t = shot.Subscribe(&l, &Listener::OnShot);
    shot.Raise("hit", 3);
    shot.Unsubscribe(t);
    shot.Raise("miss", 1);
    EXPECT_THAT(l.Heard, ElementsAre("hit3"));
}

TEST(EventMembers, AnEventWithoutArgumentsRaises) {
    Event<> ping;
    int count = 0;
    // Dropping the token is harmless: unlike a ScopedConnection, a plain subscription stays until
    // it is removed.
    ping.Subscribe([&] { ++count; });
    ping.Raise();
    ping.Raise();
    EXPECT_EQ(count, 2);
}

// A widget-like owner: it alone raises its event; others connect to it.
class Clicker {
public:
    OwnedEvent<Clicker, int> Clicked;
    void Click(int n) { Clicked.Raise(n); }
};

// True when the call to Raise compiles from here. An inaccessible Raise makes it false instead of
// causing a compile error, so the tests can assert that raising is forbidden.
template <class E, class... Args>
concept RaisableFromOutside = requires(E& e, Args... args) {
    e.Raise(args...);
};

TEST(EventOwners, AnOwnedEventIsRaisedOnlyByItsOwnerAndConnectedByAnyone) {
    // Shows that the concept can hold for these arguments, so the negative check below does not
    // pass merely because of a malformed call.
    static_assert(RaisableFromOutside<Event<int>, int>);
    static_assert(!RaisableFromOutside<OwnedEvent<Clicker, int>, int>, "only the owner may raise it");
    Clicker clicker;
    std::vector<int> seen;
    clicker.Clicked.Subscribe([&](int n) { seen.push_back(n); });
    {
        // Lives for this block only: the click of 2 gives 2 and 20, while the click of 3 gives no
        // 30.
        ScopedConnection held = clicker.Clicked.GetSink().Connect([&](int n) { seen.push_back(10 * n); });
        clicker.Click(2);
    }
    clicker.Click(3);
    EXPECT_THAT(seen, ElementsAre(2, 20, 3));
}

// An interface owns its events; only what implements it raises them (an ad client's "loaded").
class Loader : public EventOwner<Loader> {
public:
    virtual ~Loader() = default;
    virtual void Load() = 0;
    OwnedEvent<Loader, std::string> Loaded;
};
class FileLoader final : public Loader {
public:
    // The event names Loader as its owner, not this class, so the implementation raises it through
    // the inherited Emit.
    void Load() override { Emit(Loaded, "file"); }
};

TEST(EventOwners, AnInterfacesEventIsRaisedByItsImplementationOnly) {
    static_assert(RaisableFromOutside<Event<std::string>, std::string>);
    static_assert(!RaisableFromOutside<OwnedEvent<Loader, std::string>, std::string>);
    FileLoader loader;
    std::vector<std::string> seen;
    ScopedConnection c =
        loader.Loaded.GetSink().Connect([&](const std::string& what) { seen.push_back(what); });
    Loader& asInterface = loader;
    asInterface.Load();
    EXPECT_THAT(seen, ElementsAre("file"));
}

} // namespace
} // namespace engine
