// The purchase manager on the services object: registers the twelve packs with the platform's purchase
// service, starts purchases, and grants what the service delivers (diamonds through the DiamondManager
// beside it, coins through the CoinManager; both held at the ends of int). Every delivered purchase is
// completed, also one whose id names no pack, which grants nothing.
#pragma once

#include "engine/core/Engine.h"
#include "engine/store/PurchaseService.h"

#include <string_view>

namespace game {

class DiamondManager;

class IAPManager : public engine::Behaviour, public engine::store::StoreListener {
public:
    static inline engine::Ref<IAPManager> Instance; // set at creation

    engine::store::StoreController* controller = nullptr;   // state: set by OnInitialized
    engine::store::ExtensionProvider* extensions = nullptr; // state: set by OnInitialized
    engine::Ref<DiamondManager> DiamondMngr;                // start: on its own (the services) object

    // Creation: Instance.
    void OnCreate() override;
    // DiamondMngr from this object; the twelve packs registered as consumables in the table's order and
    // the engine's purchase service initialised with this manager (none: logged, stays uninitialised).
    void OnStart() override;
    void OnDestroy() override;

    bool IsInitialized() const { return controller && extensions; }
    // The product with exactly that id in the service's collection, or null.
    const engine::store::Product* GetProductWithId(std::string_view id) const;
    // Logs the id; when initialised, asks the service to start buying it, unless a purchase started here
    // has had no answer yet (delivered or failed): one payment at a time, however many packs are pressed.
    void OnPurchaseClicked(std::string_view productId);

    // The service's answers.
    void OnInitialized(engine::store::StoreController& controller,
                       engine::store::ExtensionProvider& extensions) override;
    void OnInitializeFailed(engine::store::InitializationFailureReason reason) override;
    engine::store::ProcessingResult ProcessPurchase(const engine::store::PurchaseEvent& purchase) override;
    void OnPurchaseFailed(const engine::store::Product* product,
                          engine::store::PurchaseFailureReason reason) override;

private:
    engine::store::PurchaseService* service_ = nullptr;
    bool awaitingAnswer_ = false; // a purchase was started and the service has not answered it
};

} // namespace game
