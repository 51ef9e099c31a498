/*
 * Reads the balance from the store at creation and passes later changes through SetDiamond, which
 * updates memory and store before raising the event, so a subscriber reading the balance gets the
 * new value.
 */
#include "game/economy/DiamondManager.h"

#include "game/common/Prefs.h"
#include "game/common/Sums.h"

namespace game {

void DiamondManager::OnCreate() {
    instance = this;
    KeepAsideIfNot(Prefs(), DiamondKey, StoredType::Int); // the first change would replace it
    diamond_ = Prefs().GetInt(DiamondKey, DefaultDiamond);
}

void DiamondManager::SetDiamond(int diamond) {
    diamond_ = diamond;
    Prefs().SetInt(DiamondKey, diamond_);
    diamondChanged_.Raise(diamond_);
}

void DiamondManager::AddDiamond(int amount) {
    SetDiamond(SaturatingAdd(diamond_, amount));
}

void DiamondManager::OnDiamondChanged() {
    diamondChanged_.Raise(diamond_);
}

} // namespace game
