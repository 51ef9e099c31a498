/*
 * Holds the coin balance: OnCreate loads it from the preferences, and each SetCoin stores the new
 * value before raising the change event.
 */
#include "game/economy/CoinManager.h"

#include "game/common/Prefs.h"
#include "game/common/Sums.h"

namespace game {

void CoinManager::OnCreate() {
    KeepAsideIfNot(Prefs(), CoinKey, StoredType::Int); // the first change would replace it
    coin_ = Prefs().GetInt(CoinKey, DefaultCoin);
    Instance = this;
}

void CoinManager::SetCoin(int coin) {
    coin_ = coin;
    Prefs().SetInt(CoinKey, coin_);
    coinChanged_.Raise(coin_);
}

void CoinManager::AddCoin(int amount) {
    // Near the top the sum stops at 2147483647.
    SetCoin(SaturatingAdd(coin_, amount));
}

void CoinManager::OnCoinChanged() {
    coinChanged_.Raise(coin_);
}

} // namespace game
