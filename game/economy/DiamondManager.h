// The diamond balance on the services object: kept in memory, written to the store on every assignment
// and announced to subscribers. Callers check a price against the balance before they assign.
#pragma once

#include "engine/core/Engine.h"
#include "engine/core/Event.h"

namespace game {

class DiamondManager : public engine::Behaviour {
public:
    static constexpr const char* DiamondKey = "UserDiamond";
    static constexpr int DefaultDiamond = 10; // a new player's balance

    // The manager created last (lower-case, unlike the other managers); empty once it is destroyed.
    static inline engine::Ref<DiamondManager> instance;

    // Raised with the new balance after every assignment of Diamond, also when it did not change.
    engine::Sink<int> DiamondChanged() { return diamondChanged_.GetSink(); }

    // Creation: instance, then the balance from DiamondKey (default DefaultDiamond). Writes nothing and
    // raises nothing, so a new player's store holds no DiamondKey until the first change.
    void OnCreate() override;

    int Diamond() const { return diamond_; }
    // Any value, negative ones included: stores it under DiamondKey, then raises DiamondChanged.
    void SetDiamond(int diamond);
    // A grant (or, negative, a charge) of `amount`: the balance plus it, held at the ends of int
    // (SaturatingAdd), through SetDiamond.
    void AddDiamond(int amount);
    // Raises DiamondChanged with the balance as it is.
    void OnDiamondChanged();

private:
    int diamond_ = DefaultDiamond;
    engine::Event<int> diamondChanged_;
};

} // namespace game
