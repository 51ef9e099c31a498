// The store's three popups, each an instance of a template that closes by destroying its own object:
// the diamond store, the coin store (its price labels filled from the purchase service) and the shopping
// panel that chooses between the two. Moving from one to another makes the next one first, then closes
// the current one. The back key (on its release) closes each: the diamond store through DisposePopup,
// the other two without asking for the web banner.
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"

#include <functional>
#include <string>

namespace game {

// The store's rewarded video: StoreRewardVideo's ShowRewardAdd; logged when the game has none.
struct StoreVideo {
    static void Request();
};

// A label that shows a product's localised price from the purchase service at its creation, when the
// service knows the product; otherwise it keeps its text.
class ProductPriceLabel : public engine::Behaviour {
public:
    std::string ProductId;           // content: the purchase service's product id, e.g. "coin3"
    engine::Ref<engine::Text> Label; // content: the price text
    void OnCreate() override;
};

class StorePopupController : public engine::Behaviour {
public:
    engine::Template Exchange;   // content: the exchange popup
    engine::Template StorePanal; // content: the shopping panel

    void OnUpdate() override;
    void BuyAttempt(const std::string& id);
    void GoExchange();
    void packagebtn();
    void WatchVideo();
    // Destroys the popup, then asks for the web banner.
    void DisposePopup();
};

class CoineShopControll : public engine::Behaviour {
public:
    // content: the six pack slots, "coin1" to "coin6": headers keep their text, prices come from the
    // service.
    engine::Ref<engine::Text> BlueHeader, BluePrice, RedHeader, RedPrice, GreenHeader, GreenPrice, PinkHeader,
        PinkPrice, YellowHeader, YellowPrice, PurpleHeader, PurplePrice;
    engine::Template Exchange; // content: the exchange popup

    // Each price label takes the localised price of its pack, when the service knows the product.
    void OnCreate() override;
    void OnUpdate() override;
    void BuyAttempt(const std::string& id);
    void GoExchange();
    void WatchVideo();
    void DisposePopup();
};

class ShopingPanal : public engine::Behaviour {
public:
    engine::Template diamoandShop; // content: the diamond store popup
    engine::Template coinshop;     // content: the coin store popup

    void OnUpdate() override;
    void DiamondBtn();
    void coinBtn();
    void Shopback();
};

} // namespace game
