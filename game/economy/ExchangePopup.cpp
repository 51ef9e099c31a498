#include "game/economy/ExchangePopup.h"

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "game/common/Prefs.h"
#include "game/common/Sums.h"
#include "game/flow/Tags.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace game {

namespace {
constexpr std::int64_t IntMax = std::numeric_limits<int>::max();
} // namespace

int ExchangePopup::ReadNumber(std::string_view text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    std::int64_t n = 0;
    for (char c : text) {
        n = n * 10 + (c - '0');
        if (n > IntMax) return static_cast<int>(IntMax);
    }
    return static_cast<int>(n);
}

void ExchangePopup::OnStart() {
    if (engine::GameObject* services = engine::FindWithTag(ServicesTag)) {
        DiamondMngr = services->GetComponent<DiamondManager>();
        CoinMngr = services->GetComponent<CoinManager>();
    }
    if (!DiamondMngr || !CoinMngr) engine::Log::Error("ExchangePopup", "no wallet on the services object");
}

void ExchangePopup::OnUpdate() {
    if (engine::Input().GetKeyUp(engine::Key::Back)) DisposePopup();
}

void ExchangePopup::DiamondChanged() {
    engine::InputField* field = DiamondIF.Get();
    DiamondManager* diamonds = DiamondMngr.Get();
    if (!field || !diamonds) return;
    // A number field also takes a minus sign; the exchange only ever asks for whole diamonds.
    std::string digits = field->GetText();
    std::erase_if(digits, [](char c) { return c < '0' || c > '9'; });
    if (digits != field->GetText()) field->SetTextWithoutNotify(digits);

    // A negative balance (the managers accept one) offers nothing to exchange.
    int balance = std::max(diamonds->Diamond(), 0);
    if (ReadNumber(field->GetText()) >= balance) field->SetTextWithoutNotify(std::to_string(balance));
    if (engine::Text* coins = CoinText.Get()) {
        std::int64_t product = std::int64_t{ReadNumber(field->GetText())} * ExchangeRate;
        coins->SetText(std::to_string(Saturate(product)));
    }
}

void ExchangePopup::Exchange() {
    // The popup is closing: a second press (another finger in this frame) exchanges nothing more.
    if (Object()->IsDestroying()) return;
    DiamondManager* diamonds = DiamondMngr.Get();
    CoinManager* coins = CoinMngr.Get();
    if (diamonds && coins) {
        // The balance may have dropped since the number was typed (a purchase, a reward taken back): the
        // field is held to it again here, and the coins to what the diamonds spent are worth.
        int spent = DiamondIF ? ReadNumber(DiamondIF->GetText()) : 0;
        spent = std::min(spent, std::max(diamonds->Diamond(), 0));
        int earned = CoinText ? ReadNumber(CoinText->GetText()) : 0;
        earned = static_cast<int>(std::min<std::int64_t>(earned, std::int64_t{spent} * ExchangeRate));
        // Both balances are one change: written apart, a kill between them would take the diamonds and
        // give no coins.
        engine::KeyValueStore::Scope exchange(Prefs());
        diamonds->AddDiamond(-spent);
        coins->AddCoin(earned);
    }
    DisposePopup();
}

void ExchangePopup::DisposePopup() {
    engine::Destroy(Object());
}

} // namespace game
