// Shared by the sandbox store's tests: a small product catalogue, a listener that grants into the
// preferences as the game's wallet does, and one start of a game that buys through the sandbox.
#pragma once

#include "engine/core/Engine.h"
#include "engine/core/KeyValueStore.h"
#include "engine/store/SandboxPurchaseService.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine::testing_store {

using namespace engine::store;

inline constexpr const char* Catalogue = R"({"Products": [
  {"Id": "coin1", "Price": {"0": "$0.99", "3": "0,99 €"}, "Title": {"0": "500 coins"}, "Description": {"0": "Coins."}},
  {"Id": "bluegem", "Price": {"0": "$1.99", "3": "1,99 €"}, "Title": {"0": "Blue"}, "Description": {"0": "Gems."}},
  {"Id": "unsold", "Price": {"0": "$9"}}
]})";

// Writes down what the service says, and answers deliveries as told: "complete" with its grant (one more
// under "granted <id>" in Store, as the game's wallet writes), or "pending" with none.
struct Listener : StoreListener {
    StoreController* Controller = nullptr;
    std::vector<std::string> Heard;
    ProcessingResult Answer = ProcessingResult::Complete;
    KeyValueStore* Store = nullptr;
    std::function<void()> AfterGrant; // inside ProcessPurchase, once the grant is written

    void OnInitialized(StoreController& c, ExtensionProvider&) override {
        Controller = &c;
        Heard.push_back("initialized");
    }
    void OnInitializeFailed(InitializationFailureReason r) override {
        Heard.push_back("init failed: " + std::string(ToString(r)));
    }
    ProcessingResult ProcessPurchase(const PurchaseEvent& e) override {
        const std::string& id = e.PurchasedProduct.Definition.Id;
        Heard.push_back("deliver " + id);
        if (Store && Answer == ProcessingResult::Complete) {
            Store->SetInt("granted " + id, Store->GetInt("granted " + id) + 1);
            if (AfterGrant) AfterGrant();
        }
        return Answer;
    }
    void OnPurchaseFailed(const Product* p, PurchaseFailureReason r) override {
        Heard.push_back("failed " + (p ? p->Definition.Id : std::string("-")) + ": " +
                        std::string(ToString(r)));
    }
};

// One start of the game on `prefs`: the sandbox (initialised at once, with dialogs that note what they
// showed) and the listener granting into the same preferences. The catalogue resource must be set.
struct GameRun {
    Engine E;
    std::shared_ptr<KeyValueStore> Prefs;
    SandboxPurchaseService* Service = nullptr;
    Listener L;
    std::vector<std::string> Shown; // "ask <id>", "unavailable <id>"
    std::function<void()> CloseNotice;

    explicit GameRun(std::shared_ptr<KeyValueStore> prefs, double deliveryDelay = 0.5)
        : Prefs(std::move(prefs)) {
        E.SetPrefs(Prefs);
        Service = E.AddSystem<SandboxPurchaseService>(
            SandboxStoreSettings{.InitDelay = 0, .DeliveryDelay = deliveryDelay});
        Service->SetDialogBuilder([this](Engine& e, const Product& p, auto, auto) {
            Shown.push_back("ask " + p.Definition.Id);
            return e.CreateObject("Dialog");
        });
        Service->SetUnavailableBuilder([this](Engine& e, const Product& p, std::function<void()> close) {
            Shown.push_back("unavailable " + p.Definition.Id);
            CloseNotice = std::move(close);
            return e.CreateObject("Unavailable");
        });
        L.Store = Prefs.get();
        Initialize();
        Frames(1);
    }
    void Initialize() {
        ConfigurationBuilder b;
        b.AddProduct("coin1", ProductType::Consumable).AddProduct("bluegem", ProductType::Consumable);
        Service->Initialize(L, b);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            E.Step(1.0 / 60.0);
    }
    // What the player does in the store: asks for the pack and says "buy" if asked.
    void Buy(const char* id) {
        Service->InitiatePurchase(id);
        if (Service->AwaitingAnswer()) Service->Buy();
    }
    void Confirm(const char* id) { Service->ConfirmPendingPurchase(*Service->Products().WithId(id)); }
    // Whether the game was told the purchase failed.
    bool HeardFailure() const {
        for (const std::string& h : L.Heard)
            if (h.starts_with("failed")) return true;
        return false;
    }
};

inline int Granted(const KeyValueStore& store, const std::string& id) {
    return store.GetInt("granted " + id);
}

} // namespace engine::testing_store
