/*
 * Turns buttons and the back key into purchases through IAPManager, rewarded videos or moves
 * between popups. Prices are read once, at creation, so a label made before the purchase service
 * is initialised keeps the text it came with. The IsDestroying checks cover the time between
 * Destroy and the object's end: a second press then neither destroys it again nor asks for another
 * banner.
 */
#include "game/store/StorePopups.h"

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "game/flow/MenuAds.h"
#include "game/monetisation/RewardedVideoAds.h"
#include "game/store/IAPManager.h"

namespace game {

using namespace engine;

namespace {
bool BackReleased() {
    return Input().GetKeyUp(Key::Back);
}
void Buy(const std::string& id) {
    if (IAPManager* iap = IAPManager::Instance.Get())
        iap->OnPurchaseClicked(id);
    else
        Log::Info("StorePopups", "purchase clicked: " + id + " (no purchase manager)");
}
} // namespace

void StoreVideo::Request() {
    if (StoreRewardVideo* video = StoreRewardVideo::Instance.Get()) {
        video->ShowRewardAdd();
        return;
    }
    Log::Info("StorePopups", "store video requested (no store video)");
}

void ProductPriceLabel::OnCreate() {
    IAPManager* iap = IAPManager::Instance.Get();
    const store::Product* product = iap ? iap->GetProductWithId(ProductId) : nullptr;
    // Both pointers may be null here: the label if none is set, the product if there is no manager
    // or the id is unknown.
    if (Text* label = Label.Get(); label && product) label->SetText(product->Metadata.LocalizedPriceString);
}

// --- the diamond store ---------------------------------------------------------------------------------

void StorePopupController::OnUpdate() {
    if (BackReleased()) DisposePopup();
}

void StorePopupController::BuyAttempt(const std::string& id) {
    Buy(id);
}

// Closes through DisposePopup, so moving to the exchange also asks for the web banner.
void StorePopupController::GoExchange() {
    Instantiate(Exchange);
    DisposePopup();
}

void StorePopupController::packagebtn() {
    Instantiate(StorePanal);
    DisposePopup();
}

void StorePopupController::WatchVideo() {
    StoreVideo::Request();
}

void StorePopupController::DisposePopup() {
    if (Object()->IsDestroying()) return;
    Destroy(Object());
    MenuAds::RequestWebAds();
}

// --- the coin store ------------------------------------------------------------------------------------

void CoineShopControll::OnCreate() {
    IAPManager* iap = IAPManager::Instance.Get();
    // The order ties labels to products: entry k - 1 shows the price of "coin" plus k, so k = 3
    // fills GreenPrice from "coin3". A new slot needs an entry here and a higher loop bound.
    const Ref<Text>* prices[] = {&BluePrice, &RedPrice, &GreenPrice, &PinkPrice, &YellowPrice, &PurplePrice};
    for (int k = 1; k <= 6; ++k) {
        Text* label = prices[k - 1]->Get();
        const store::Product* product = iap ? iap->GetProductWithId("coin" + std::to_string(k)) : nullptr;
        if (label && product) label->SetText(product->Metadata.LocalizedPriceString);
    }
}

void CoineShopControll::OnUpdate() {
    // Destroys the object directly because DisposePopup would also request the banner.
    if (BackReleased() && !Object()->IsDestroying()) Destroy(Object());
}

void CoineShopControll::BuyAttempt(const std::string& id) {
    Buy(id);
}

void CoineShopControll::GoExchange() {
    Instantiate(Exchange);
    DisposePopup();
}

void CoineShopControll::WatchVideo() {
    StoreVideo::Request();
}

void CoineShopControll::DisposePopup() {
    if (Object()->IsDestroying()) return;
    Destroy(Object());
    MenuAds::RequestWebAds();
}

// --- the shopping panel --------------------------------------------------------------------------------

void ShopingPanal::OnUpdate() {
    if (BackReleased() && !Object()->IsDestroying()) Destroy(Object());
}

// Unlike the moves out of the two stores, this destroys the panel directly, so going on to a store
// requests no banner.
void ShopingPanal::DiamondBtn() {
    Instantiate(diamoandShop);
    Destroy(Object());
}

void ShopingPanal::coinBtn() {
    Instantiate(coinshop);
    Destroy(Object());
}

// Of the panel's ways out, this is the only one that asks for the web banner.
void ShopingPanal::Shopback() {
    if (Object()->IsDestroying()) return;
    Destroy(Object());
    MenuAds::RequestWebAds();
}

} // namespace game
