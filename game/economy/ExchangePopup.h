// The popup that turns diamonds into coins at ExchangeRate coins per diamond. The typed number is held
// to the diamond balance as it is typed, and the coins it will give are shown beside it.
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"
#include "game/economy/CoinManager.h"
#include "game/economy/DiamondManager.h"

#include <string_view>

namespace game {

class ExchangePopup : public engine::Behaviour {
public:
    static constexpr int ExchangeRate = 5; // coins per diamond

    engine::Ref<engine::Text> DiamondText;     // content: part of the layout; no operation writes it
    engine::Ref<engine::Text> CoinText;        // content: the coins the exchange will give
    engine::Ref<engine::InputField> DiamondIF; // content: the diamonds to exchange, typed by the player
    engine::Ref<DiamondManager> DiamondMngr;   // taken from the services object at start
    engine::Ref<CoinManager> CoinMngr;         // taken from the services object at start

    // Takes both managers from the services object.
    void OnStart() override;
    // Closes the popup when the back key is released.
    void OnUpdate() override;

    // The change handler of DiamondIF: keeps digits only, holds the number to the diamond balance
    // (rewriting the text to the balance when the number reaches it) and shows number x ExchangeRate in
    // CoinText.
    void DiamondChanged();
    // Confirm: takes the number in DiamondIF, held to the diamond balance as it is now, from the diamonds,
    // adds the number in CoinText, held to what those diamonds are worth, to the coins (one change, held
    // at the ends of int), and closes the popup. Once per popup: a press while it closes does nothing.
    void Exchange();
    // Closes the popup (destroys its object) without any change.
    void DisposePopup();

    // A number as this popup reads its texts: decimal digits; empty, negative or malformed text reads 0
    // and one beyond 32 bits reads the largest int, so no typing can overflow a balance.
    static int ReadNumber(std::string_view text);
};

} // namespace game
