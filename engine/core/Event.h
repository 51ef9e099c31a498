// Multicast event: handlers run in subscription order, synchronously, inside Raise.
// The owner of an event holds the Event and alone raises it; others connect through its Sink and hold
// the ScopedConnection they get, so a subscription ends with whoever holds it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

// Identifies one subscription; 0 is never handed out.
using EventToken = std::uint64_t;

namespace detail {
// The part of an event's handler list that a connection needs to end itself, whatever the arguments.
class EventCore {
public:
    virtual ~EventCore() = default;
    virtual void Remove(EventToken token) = 0;
    virtual bool Holds(EventToken token) const = 0;
};
} // namespace detail

// One subscription, ended when this is destroyed, reset or assigned over. It may outlive its event:
// it then ends nothing. Moving hands the subscription on and leaves the source empty.
class [[nodiscard]] ScopedConnection {
public:
    ScopedConnection() = default;
    ScopedConnection(std::weak_ptr<detail::EventCore> event, EventToken token)
        : event_(std::move(event)), token_(token) {}
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    ScopedConnection(ScopedConnection&& other) noexcept
        : event_(std::move(other.event_)), token_(std::exchange(other.token_, 0)) {}
    ScopedConnection& operator=(ScopedConnection&& other) noexcept {
        if (this != &other) {
            Reset();
            event_ = std::move(other.event_);
            token_ = std::exchange(other.token_, 0);
        }
        return *this;
    }
    ~ScopedConnection() { Reset(); }

    // Ends the subscription now; during a raise its handler is not called any more, even later in it.
    void Reset() {
        if (token_ == 0) return;
        if (auto event = event_.lock()) event->Remove(token_);
        event_.reset();
        token_ = 0;
    }
    // True while the event lives and this subscription is on it.
    bool Connected() const {
        auto event = event_.lock();
        return event && event->Holds(token_);
    }

private:
    std::weak_ptr<detail::EventCore> event_;
    EventToken token_ = 0;
};

template <class... Args>
class Sink;

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() : state_(std::make_shared<State>()) {}
    // The handler list is shared with the connections made to it, so an event is neither copied nor moved.
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    // A raise running now calls no handler after the one that destroyed the event.
    ~Event() { state_->Clear(); }

    // Adds a handler at the end. A handler added during a raise is first called by the next raise.
    EventToken Subscribe(Handler handler) { return state_->Add(std::move(handler)); }

    // Subscribes a member operation of `owner`; the owner must unsubscribe before it dies.
    template <class T>
    EventToken Subscribe(T* owner, void (T::*op)(Args...)) {
        return Subscribe([owner, op](Args... args) { (owner->*op)(args...); });
    }

    // Removes a handler; during a raise it is not called any more, even later in the same raise.
    // Unknown or already removed tokens are ignored.
    void Unsubscribe(EventToken token) { state_->Remove(token); }

    void Raise(Args... args) {
        const std::shared_ptr<State> keep = state_;
        State& s = *keep;
        ++s.Raising;
        // Nothing is added to Slots while raising, so indices and the running handler stay valid.
        for (size_t i = 0; i < s.Slots.size(); ++i)
            if (s.Slots[i].Token != 0) s.Slots[i].Fn(args...);
        --s.Raising;
        s.Settle();
    }

    size_t Count() const { return state_->Count(); }

    void Clear() { state_->Clear(); }

    // The connecting side, for everyone but the owner.
    Sink<Args...> GetSink() { return Sink<Args...>(*this); }

private:
    friend class Sink<Args...>;

    struct Slot {
        EventToken Token;
        Handler Fn;
    };
    struct State final : detail::EventCore {
        std::vector<Slot> Slots;
        std::vector<Slot> Pending;
        EventToken LastToken = 0;
        int Raising = 0;

        EventToken Add(Handler handler) {
            EventToken token = ++LastToken;
            (Raising > 0 ? Pending : Slots).push_back({token, std::move(handler)});
            return token;
        }
        void Remove(EventToken token) override {
            if (token == 0) return;
            for (auto* list : {&Slots, &Pending})
                for (auto& s : *list)
                    if (s.Token == token) s.Token = 0;
            Settle();
        }
        bool Holds(EventToken token) const override {
            if (token == 0) return false;
            for (auto* list : {&Slots, &Pending})
                for (auto& s : *list)
                    if (s.Token == token) return true;
            return false;
        }
        size_t Count() const {
            size_t n = 0;
            for (auto* list : {&Slots, &Pending})
                for (auto& s : *list)
                    n += s.Token != 0;
            return n;
        }
        void Clear() {
            for (auto* list : {&Slots, &Pending})
                for (auto& s : *list)
                    s.Token = 0;
            Settle();
        }
        // Removed handlers are dropped and late subscriptions joined only when no raise is running.
        void Settle() {
            if (Raising > 0) return;
            std::erase_if(Slots, [](const Slot& s) { return s.Token == 0; });
            for (auto& p : Pending)
                if (p.Token != 0) Slots.push_back(std::move(p));
            Pending.clear();
        }
    };
    std::shared_ptr<State> state_;
};

// Connects to an event without being able to raise it. A sink is a view: it must not outlive its event,
// but the connections it makes may.
template <class... Args>
class Sink {
public:
    using Handler = typename Event<Args...>::Handler;

    explicit Sink(Event<Args...>& event) : event_(&event) {}

    // Adds a handler at the end, for as long as the returned connection is held.
    ScopedConnection Connect(Handler handler) const {
        const EventToken token = event_->Subscribe(std::move(handler));
        return ScopedConnection(event_->state_, token);
    }
    // Connects a member operation of `owner`; the owner holds the connection so that it ends first.
    template <class T>
    ScopedConnection Connect(T* owner, void (T::*op)(Args...)) const {
        return Connect([owner, op](Args... args) { (owner->*op)(args...); });
    }
    size_t Count() const { return event_->Count(); }

private:
    Event<Args...>* event_;
};

// An event that only its owner raises: everyone else subscribes or connects as to any event, but
// `widget.OnClick.Raise()` outside `Owner` does not compile, so a test or a screen that wants a click
// asks the widget for one (Button::Press) and goes through its rules.
template <class Owner>
class EventOwner;

template <class Owner, class... Args>
class OwnedEvent : public Event<Args...> {
private:
    friend Owner;
    friend class EventOwner<Owner>;
    using Event<Args...>::Raise;
};

// The base of an interface whose events its implementations raise (an ad client's "loaded", "closed"):
// a class derived from Owner raises Owner's events with Emit, and no one else can.
template <class Owner>
class EventOwner {
protected:
    template <class... Args, class... Values>
    static void Emit(OwnedEvent<Owner, Args...>& event, Values&&... values) {
        event.Raise(std::forward<Values>(values)...);
    }
};

} // namespace engine
