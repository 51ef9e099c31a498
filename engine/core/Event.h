// Multicast event: handlers run in subscription order, synchronously, inside Raise.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

// Identifies one subscription; 0 is never handed out.
using EventToken = std::uint64_t;

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    // Adds a handler at the end. A handler added during a raise is first called by the next raise.
    EventToken Subscribe(Handler handler) {
        EventToken token = ++lastToken_;
        (raising_ > 0 ? pending_ : slots_).push_back({token, std::move(handler)});
        return token;
    }

    // Subscribes a member operation of `owner`; the owner must unsubscribe before it dies.
    template <class T>
    EventToken Subscribe(T* owner, void (T::*op)(Args...)) {
        return Subscribe([owner, op](Args... args) { (owner->*op)(args...); });
    }

    // Removes a handler; during a raise it is not called any more, even later in the same raise.
    // Unknown or already removed tokens are ignored.
    void Unsubscribe(EventToken token) {
        if (token == 0) return;
        for (auto* list : {&slots_, &pending_})
            for (auto& s : *list)
                if (s.Token == token) s.Token = 0;
        Settle();
    }

    void Raise(Args... args) {
        ++raising_;
        // Nothing is added to slots_ while raising, so indices and the running handler stay valid.
        for (size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].Token != 0) slots_[i].Fn(args...);
        --raising_;
        Settle();
    }

    size_t Count() const {
        size_t n = 0;
        for (auto* list : {&slots_, &pending_})
            for (auto& s : *list)
                n += s.Token != 0;
        return n;
    }

    void Clear() {
        for (auto* list : {&slots_, &pending_})
            for (auto& s : *list)
                s.Token = 0;
        Settle();
    }

private:
    struct Slot {
        EventToken Token;
        Handler Fn;
    };
    // Removed handlers are dropped and late subscriptions joined only when no raise is running.
    void Settle() {
        if (raising_ > 0) return;
        std::erase_if(slots_, [](const Slot& s) { return s.Token == 0; });
        for (auto& p : pending_)
            if (p.Token != 0) slots_.push_back(std::move(p));
        pending_.clear();
    }
    std::vector<Slot> slots_;
    std::vector<Slot> pending_;
    EventToken lastToken_ = 0;
    int raising_ = 0;
};

} // namespace engine
