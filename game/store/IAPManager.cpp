/*
 * Links the purchase service to the two wallets. Start registers the products and hands this
 * object to the service as its listener; OnInitialized then brings the controller that lookups and
 * purchases need, so until that call lookups give null and clicks are only logged. A click that
 * starts a purchase sets awaitingAnswer_, and a delivery or a failure clears it. The result of
 * ProcessPurchase tells the service whether the purchase is finished or stays pending.
 */
#include "game/store/IAPManager.h"

#include "engine/core/Log.h"
#include "game/economy/CoinManager.h"
#include "game/economy/DiamondManager.h"
#include "game/store/Gems.h"

namespace game {

using namespace engine;
using namespace engine::store;

void IAPManager::OnCreate() {
    Instance = this;
}

void IAPManager::OnStart() {
    DiamondMngr = Object()->GetComponent<DiamondManager>();
    ConfigurationBuilder builder;
    for (const Pack& p : DiamondPacks)
        builder.AddProduct(p.Id, ProductType::Consumable);
    for (const Pack& p : CoinPacks)
        builder.AddProduct(p.Id, ProductType::Consumable);
    service_ = Object()->GetEngine().GetSystem<PurchaseService>();
    if (!service_) {
        Log::Warning("IAPManager", "no purchase service; the store stays closed");
        return;
    }
    service_->Initialize(*this, builder);
}

void IAPManager::OnDestroy() {
    // Start gave the service a reference to this object, so the service has to drop it before the
    // object is gone. Clearing the pointers afterwards makes IsInitialized false again.
    if (service_) service_->Forget(*this);
    service_ = nullptr;
    controller = nullptr;
    extensions = nullptr;
}

const Product* IAPManager::GetProductWithId(std::string_view id) const {
    return controller ? controller->Products().WithId(id) : nullptr;
}

void IAPManager::OnPurchaseClicked(std::string_view productId) {
    Log::Info("IAPManager", "purchase clicked: " + std::string(productId));
    // Returning before the flag is touched matters: no purchase starts here, so no answer would
    // come to clear it.
    if (!IsInitialized()) return;
    // Two packs pressed before the service has answered the first would start a second payment.
    if (awaitingAnswer_) {
        Log::Info("IAPManager", "purchase clicked while another awaits its answer: " +
                                    std::string(productId) + " is not started");
        return;
    }
    // Set before the call, so that an answer given during InitiatePurchase can clear it. Set
    // afterwards, it would stay true and block later clicks.
    awaitingAnswer_ = true;
    controller->InitiatePurchase(productId);
}

void IAPManager::OnInitialized(StoreController& c, ExtensionProvider& e) {
    controller = &c;
    extensions = &e;
    for (const Product& p : c.Products().All())
        Log::Info("IAPManager", p.Metadata.LocalizedTitle + " - " + p.Metadata.LocalizedDescription + " - " +
                                    p.Metadata.LocalizedPriceString);
}

void IAPManager::OnInitializeFailed(InitializationFailureReason reason) {
    Log::Warning("IAPManager", "purchase service initialisation failed: " + std::string(ToString(reason)));
}

ProcessingResult IAPManager::ProcessPurchase(const PurchaseEvent& purchase) {
    // Cleared ahead of the wallet checks, so a purchase left pending does not block the next click
    // either.
    awaitingAnswer_ = false;
    const std::string& id = purchase.PurchasedProduct.Definition.Id;
    // A paid pack with no wallet to take it stays with the service (pending: it keeps its record and
    // hands the pack over again at the next start) rather than being completed and lost.
    auto noWallet = [&](const char* which) {
        Log::Error("IAPManager", "purchase of " + id + " cannot be granted now: no " + which +
                                     " manager; it stays pending with the store");
        return ProcessingResult::Pending;
    };
    // The id is compared by its text, and the first match ends the loop: "redgem" passes the first
    // row, matches the second and adds 300 diamonds.
    for (const Pack& p : DiamondPacks)
        if (id == p.Id) {
            DiamondManager* d = DiamondMngr.Get();
            if (!d) return noWallet("diamond");
            d->AddDiamond(p.Amount);
            break;
        }
    for (const Pack& p : CoinPacks)
        if (id == p.Id) {
            CoinManager* c = CoinManager::Instance.Get();
            if (!c) return noWallet("coin");
            c->AddCoin(p.Amount);
            break;
        }
    return ProcessingResult::Complete;
}

// The product can be null, in which case the log names a placeholder instead of reading its id.
void IAPManager::OnPurchaseFailed(const Product* product, PurchaseFailureReason reason) {
    awaitingAnswer_ = false;
    Log::Info("IAPManager",
              "purchase failed: " + (product ? product->Definition.Id : std::string("(no product)")) + ", " +
                  std::string(ToString(reason)));
}

} // namespace game
