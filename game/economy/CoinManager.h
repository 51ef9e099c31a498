// The coin balance on the services object: kept in memory, written to the store on every assignment and
// announced to subscribers. Callers check a price against the balance before they assign.
#pragma once

#include "engine/core/Engine.h"
#include "engine/core/Event.h"

namespace game {

class CoinManager : public engine::Behaviour {
public:
    static constexpr const char* CoinKey = "UserCoin";
    static constexpr int DefaultCoin = 1000; // a new player's balance

    // The manager created last; empty once it is destroyed.
    static inline engine::Ref<CoinManager> Instance;

    // Raised with the new balance after every assignment of Coin, also when it did not change.
    engine::Sink<int> CoinChanged() { return coinChanged_.GetSink(); }

    // Creation: the balance from CoinKey (default DefaultCoin), then Instance. Writes nothing and raises
    // nothing, so a new player's store holds no CoinKey until the first change.
    void OnCreate() override;

    int Coin() const { return coin_; }
    // Any value, negative ones included: stores it under CoinKey, then raises CoinChanged.
    void SetCoin(int coin);
    // A grant (or, negative, a charge) of `amount`: the balance plus it, held at the ends of int
    // (SaturatingAdd), through SetCoin.
    void AddCoin(int amount);
    // Raises CoinChanged with the balance as it is.
    void OnCoinChanged();

private:
    int coin_ = DefaultCoin;
    engine::Event<int> coinChanged_;
};

} // namespace game
