// Connections a scene builder makes on a behaviour's behalf: kept on the behaviour's own object, so that
// they end when it goes, whichever of the event and the behaviour goes first.
#pragma once

#include "engine/core/Engine.h"
#include "engine/core/Event.h"

#include <utility>
#include <vector>

namespace content::ui {

// Holds the connections made for the behaviours of its object; added by Wire on first use.
class Wiring final : public engine::Component {
public:
    std::vector<engine::ScopedConnection> Links;
};

inline void Keep(engine::Component* owner, engine::ScopedConnection link) {
    engine::GameObject* o = owner->Object();
    Wiring* wiring = o->GetComponent<Wiring>();
    if (!wiring) wiring = o->AddComponent<Wiring>();
    wiring->Links.push_back(std::move(link));
}

// Calls `handler` on every raise of `sink` for as long as `owner`'s object lives.
template <class... Args>
void Wire(engine::Component* owner, engine::Sink<Args...> sink,
          typename engine::Sink<Args...>::Handler handler) {
    Keep(owner, sink.Connect(std::move(handler)));
}

template <class... Args>
void Wire(engine::Component* owner, engine::Event<Args...>& event,
          typename engine::Event<Args...>::Handler handler) {
    Wire(owner, event.GetSink(), std::move(handler));
}

// Calls `op` of `owner` on every raise of `event`, for as long as `owner`'s object lives.
template <class T, class... Args>
void Wire(engine::Event<Args...>& event, T* owner, void (T::*op)(Args...)) {
    Keep(owner, event.GetSink().Connect(owner, op));
}

} // namespace content::ui
