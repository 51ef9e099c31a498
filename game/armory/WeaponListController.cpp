/*
 * Handles the rifle list's taps and its two buttons. WeaponSelected must run first: it stores the
 * tapped rifle in `selected`, and both BuySelectedWeapon and ChangeWeapon act on that pointer and
 * do nothing useful while it is null. The tapped rifle is separate from the manager's
 * SelectedWeapon, which changes only on a purchase or on ChangeWeapon. Both of those raise
 * ListChanged when done.
 */
#include "game/armory/WeaponListController.h"

#include "engine/core/Log.h"
#include "game/armory/ArmoryRules.h"
#include "game/armory/WeaponsScreenController.h"
#include "game/common/Prefs.h"
#include "game/flow/Tags.h"

namespace game {

using namespace engine;

namespace {

void Show(const Ref<Button>& b, bool shown) {
    if (Button* button = b.Get(); button && button->Object()->ActiveSelf() != shown) button->Object()->SetActive(shown);
}

void SetCaption(const Ref<Button>& b, const std::string& text) {
    if (Button* button = b.Get())
        if (GameObject* label = button->Object()->Find("Text"))
            if (auto* t = label->GetComponent<Text>()) t->SetText(text);
}

} // namespace

void WeaponListController::OnStart() {
    if (GameObject* services = FindWithTag(ServicesTag)) {
        WeaponsMngr = services->GetComponent<WeaponsManager>();
        CoinMngr = services->GetComponent<CoinManager>();
        DiamondMngr = services->GetComponent<DiamondManager>();
    }
}

void WeaponListController::WeaponSelected(const std::string& name) {
    WeaponsManager* m = WeaponsMngr.Get();
    selected = m ? m->GetWeaponWithName(name) : nullptr;
    // The unknown name also clears `selected`, so a later buy or select press finds nothing to act
    // on.
    if (!selected) {
        Show(BuyBtn, false);
        Show(SelectBtn, false);
        return;
    }
    if (WeaponsScreenController* screen = WeaponScrnCtrl.Get()) screen->UpdateWeaponObj(name);
    if (selected->Purchased) {
        Show(BuyBtn, false);
        // The rifle in use gets neither button; with no rifle in use at all, an owned one can
        // still be selected.
        Show(SelectBtn, !m->SelectedWeapon || m->SelectedWeapon->Name != selected->Name);
    } else {
        SetCaption(BuyBtn, std::to_string(selected->Price));
        Show(BuyBtn, true);
        Show(SelectBtn, false);
    }
}

void WeaponListController::BuySelectedWeapon() {
    WeaponsManager* m = WeaponsMngr.Get();
    CoinManager* coins = CoinMngr.Get();
    DiamondManager* diamonds = DiamondMngr.Get();
    if (!selected || !m || !coins || !diamonds) {
        Log::Warning("WeaponListController",
                     "The rifle list cannot sell: no rifle tapped, or a manager is missing");
        return;
    }
    // A press that reaches here after the purchase (its button is hidden then) must not charge again.
    if (selected->Purchased) {
        Log::Info("WeaponListController",
                  "The rifle list: \"" + selected->Name + "\" is owned already; nothing is charged");
        return;
    }
    // Both balances go in and the rule picks the one to charge; p.Currency then tells which
    // manager receives BalanceAfter.
    const Purchase p = WeaponPurchase(*selected, coins->Coin(), diamonds->Diamond());
    if (!p.Allowed) {
        Instantiate(StorePopup);
        return;
    }
    {
        // The price, the rifle and its selection are one change: apart, a kill between them would take
        // the money for a rifle the next start does not have, or give one unpaid.
        KeyValueStore::Scope purchase(Prefs());
        if (p.Currency == Enums::CoinType::Gold)
            coins->SetCoin(p.BalanceAfter);
        else
            diamonds->SetDiamond(p.BalanceAfter);
        m->WeaponPurchased(selected->Name);
    }
    // SelectBtn needs no change: WeaponSelected hid it for a rifle not owned, and the purchase has
    // already made this one the rifle in use.
    Show(BuyBtn, false);
    listChanged_.Raise();
}

void WeaponListController::ChangeWeapon() {
    WeaponsManager* m = WeaponsMngr.Get();
    if (!selected || !m) return;
    // The name is looked up again by the manager, which also stores the choice.
    m->SelectWeapon(selected->Name);
    Show(SelectBtn, false);
    listChanged_.Raise();
}

} // namespace game
