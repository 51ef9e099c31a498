#include "game/economy/ExchangePopup.h"

#include "EconomyTestSupport.h"
#include "engine/core/Engine.h"
#include "engine/core/KeyValueStore.h"
#include "engine/input/Input.h"
#include "engine/ui/Widgets.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>

using namespace engine;

namespace game {
namespace {

using testing_economy::CreateEconomy;
using testing_economy::Economy;

// The popup is held through a Ref, so a test can compare it with null once the popup is gone. A
// raw pointer would dangle there.
struct OpenPopup {
    Economy Services;
    Ref<ExchangePopup> Popup;
    Ref<InputField> Field;
    Ref<Text> Coins;
};

// The services with a diamond balance and an open exchange popup whose number field calls the change
// handler on every edit, as the popup's template wires it.
OpenPopup Open(Engine& e, int diamonds) {
    OpenPopup p;
    // The balance goes into the preferences before the services exist, because the managers take
    // up their stored values when they are created.
    e.Prefs().SetInt(DiamondManager::DiamondKey, diamonds);
    p.Services = CreateEconomy(e);
    e.Build([&] {
        GameObject* root = e.CreateObject("ExchangePopup");
        auto* field = e.CreateObject("DiamondIF", root)->AddComponent<InputField>();
        field->ContentType = InputContentType::IntegerNumber;
        auto* coins = e.CreateObject("CoinText", root)->AddComponent<Text>();
        coins->SetText("0");
        auto* popup = root->AddComponent<ExchangePopup>();
        popup->DiamondIF = field;
        popup->CoinText = coins;
        // The lambda captures the popup's pointer, so the subscription has to come after the
        // component is made.
        field->OnValueChanged.Subscribe([popup](const std::string&) { popup->DiamondChanged(); });
        // The whole struct is assigned at once, so the services filled in above must be passed
        // through again or they would be lost.
        p = {p.Services, popup, field, coins};
    });
    e.Step(1.0 / 60);
    return p;
}

TEST(ExchangePopup, TheTypedNumberIsHeldToTheBalancePreviewedAtFiveCoinsADiamondAndExchangedAtConfirm) {
    struct Case {
        int Balance;
        const char* Typed;
        const char* Field;
        const char* Preview;
        int DiamondsAfter; // once confirmed
        int CoinsAfter;
    };
    // Seven diamonds with "20" typed: the field is held to 7, the preview is 7 x 5 = 35, and
    // confirming leaves 0 diamonds and 1000 + 35 = 1035 coins. In the last row five times the
    // balance does not fit an int, so both preview and coins stop at INT_MAX.
    const Case cases[] = {
        {7, "20", "7", "35", 0, 1035},
        {7, "7", "7", "35", 0, 1035}, // exactly the balance is rewritten to the same text
        {7, "3", "3", "15", 4, 1015},
        {7, "007", "7", "35", 0, 1035},
        {7, "", "", "0", 7, 1000},
        {0, "5", "0", "0", 0, 1000},
        {-3, "2", "0", "0", -3, 1000},                   // a negative balance offers nothing
        {7, "99999999999999999999", "7", "35", 0, 1035}, // beyond 32 bits: the balance, no overflow
        {7, "-4", "4", "20", 3, 1020},                   // the number field's minus sign is dropped
        {7, "-", "", "0", 7, 1000},
        {INT_MAX, "3000000000", "2147483647", "2147483647", 0, INT_MAX}, // the preview and the sum saturate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Balance) + " diamonds, typed '" + c.Typed + "'");
        // A new engine for each row keeps the balances stored by one row out of the next.
        Engine e;
        OpenPopup p = Open(e, c.Balance);
        p.Field->SetText(c.Typed);
        // There is no engine step between the edit and these checks: the rewrite and the preview
        // must be done when SetText returns.
        EXPECT_EQ(p.Field->GetText(), c.Field);
        EXPECT_EQ(p.Coins->GetText(), c.Preview);
        // Nothing moves before the confirmation.
        EXPECT_EQ(p.Services.Diamonds->Diamond(), c.Balance);
        EXPECT_EQ(p.Services.Coins->Coin(), CoinManager::DefaultCoin);

        p.Popup->Exchange();
        // The popup goes away with the frame after the confirmation, so the reference is checked
        // after this step.
        e.Step(1.0 / 60);
        EXPECT_EQ(p.Popup, nullptr);
        EXPECT_EQ(p.Services.Diamonds->Diamond(), c.DiamondsAfter);
        EXPECT_EQ(p.Services.Coins->Coin(), c.CoinsAfter);
        EXPECT_EQ(e.Prefs().GetInt(DiamondManager::DiamondKey), c.DiamondsAfter);
        // Rows that exchange nothing expect 1000 here as well, though creating the manager does
        // not write the coin key. Confirming zero diamonds must therefore still store the coins.
        EXPECT_EQ(e.Prefs().GetInt(CoinManager::CoinKey), c.CoinsAfter);
    }
}

TEST(ExchangePopup, ConfirmHoldsTheNumberToTheBalanceAsItIsThen) {
    Engine e;
    auto [economy, popup, field, coins] = Open(e, 7);
    field->SetText("6");
    EXPECT_EQ(coins->GetText(), "30");
    // The field still says 6 after this. Exchange has to hold it to 2 again, which gives 1000 + 2
    // x 5 = 1010 coins instead of 1030.
    economy.Diamonds->SetDiamond(2); // spent elsewhere while the popup was open
    popup->Exchange();
    e.Step(1.0 / 60);
    EXPECT_EQ(economy.Diamonds->Diamond(), 0);
    EXPECT_EQ(economy.Coins->Coin(), 1010);
}

// Confirmed twice before the popup has gone (two presses in its last frame): one exchange, written as one
// change of both balances.
TEST(ExchangePopup, AConfirmWhileThePopupClosesExchangesNothingMore) {
    Engine e;
    auto [economy, popup, field, coins] = Open(e, 100);
    field->SetText("10");
    int writes = 0;
    ScopedConnection coinLink = economy.Coins->CoinChanged().Connect([&](int) { ++writes; });
    ScopedConnection diamondLink = economy.Diamonds->DiamondChanged().Connect([&](int) { ++writes; });
    popup->Exchange();
    popup->Exchange();
    e.Step(1.0 / 60);
    EXPECT_EQ(economy.Diamonds->Diamond(), 90);
    EXPECT_EQ(economy.Coins->Coin(), 1050);
    EXPECT_EQ(e.Prefs().GetInt(DiamondManager::DiamondKey), 90);
    EXPECT_EQ(e.Prefs().GetInt(CoinManager::CoinKey), 1050);
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(popup, nullptr);
}

TEST(ExchangePopup, NegativeTextsReadAsNothingEvenWhenTheyBypassTheHandler) {
    Engine e;
    auto [economy, popup, field, coins] = Open(e, 7);
    // Without the notification DiamondChanged does not run, so the minus sign is still there when
    // Exchange reads the field. The label is made negative too, so neither text may reduce a
    // balance.
    field->SetTextWithoutNotify("-4");
    coins->SetText("-20");
    popup->Exchange();
    e.Step(1.0 / 60);
    EXPECT_EQ(popup, nullptr);
    EXPECT_EQ(economy.Diamonds->Diamond(), 7);
    EXPECT_EQ(economy.Coins->Coin(), 1000);
}

TEST(ExchangePopup, ReleasingTheBackKeyClosesWithoutAnyChange) {
    Engine e;
    auto [economy, popup, field, coins] = Open(e, 7);
    // A valid number is left pending, so that closing has something to discard: an exchange by
    // mistake would show as 2 diamonds and 1025 coins.
    field->SetText("5");
    e.Input().Queue({RawInputEvent::Type::KeyDown, 0, {}, Key::Back});
    e.Step(1.0 / 60);
    EXPECT_NE(popup, nullptr); // held, not yet released
    e.Input().Queue({RawInputEvent::Type::KeyUp, 0, {}, Key::Back});
    e.Step(1.0 / 60);
    EXPECT_EQ(popup, nullptr);
    EXPECT_EQ(economy.Diamonds->Diamond(), 7);
    EXPECT_EQ(economy.Coins->Coin(), 1000);
}

} // namespace
} // namespace game
