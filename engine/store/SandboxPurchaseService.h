// The purchase service of this platform, which has no store client: a sandbox that behaves as a real
// store does towards the game. Its products and their prices (localised strings in each of the game's
// languages) come from the text resource "store-products"; it answers initialisation after a delay, or
// fails it when told to; each purchase waits for the player's answer in a full-screen dialog that says
// plainly it is a sandbox purchase (or for a test's Buy/Cancel), and a bought pack is delivered after a
// delay. While a dialog of it is up the dialog has all the input: nothing reaches the game under it.
//
// Like a real store it never loses a paid purchase nor delivers one twice. A purchase is paid only once
// its record has reached the preferences database: while the database cannot be written the purchase is
// refused as "purchasing unavailable" (and the player is told why), since a record kept only in memory
// would go with a killed process. The record goes only when the game answers "complete", in the same
// transaction as the game's grant, on every path: the first delivery, the delivery after a "pending"
// answer is confirmed, and the delivery again at the next initialisation of a purchase the game never
// completed (killed between payment and grant, or answered "pending" and never confirmed).
#pragma once

#include "engine/core/Engine.h"
#include "engine/store/PurchaseService.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::store {

struct SandboxStoreSettings {
    double InitDelay = 0.5;     // seconds of real time from Initialize to its answer
    bool InitFails = false;     // answer OnInitializeFailed (purchasing unavailable) instead
    double DeliveryDelay = 0.5; // seconds of real time from the player's "buy" to the delivery

    // Takes the keys "InitDelay", "InitFails" and "DeliveryDelay" that a JSON object text holds; other
    // keys are left alone. A value of the wrong type or out of range (a negative or non-finite delay) is
    // logged with `source` and the setting keeps what it had. False (logged) when the text is no object.
    bool Read(std::string_view json, std::string_view source);
};

class SandboxPurchaseService final : public EngineSystem,
                                     public PurchaseService,
                                     public StoreController,
                                     public ExtensionProvider {
public:
    static constexpr const char* ProductsResource = "store-products";
    // The purchases paid for and not yet completed: a JSON array of {"Transaction", "Product"}.
    static constexpr const char* PendingKey = "StoreSandbox.Pending";

    // Shows the dialog for a purchase: it calls `buy` or `cancel` once, when the player chooses, and
    // returns the dialog's root object, which the service destroys once answered.
    using DialogBuilder = std::function<GameObject*(Engine& engine, const Product& product,
                                                    std::function<void()> buy, std::function<void()> cancel)>;
    // Tells the player that `product` cannot be bought now because the purchase could not be recorded
    // (the saved data cannot be written): it calls `close` when the player has read it and returns the
    // dialog's root object, which the service destroys then.
    using UnavailableBuilder =
        std::function<GameObject*(Engine& engine, const Product& product, std::function<void()> close)>;

    // `language`: the id of the game's language, for the prices; none reads the first language.
    explicit SandboxPurchaseService(SandboxStoreSettings settings = {}, std::function<int()> language = {});
    ~SandboxPurchaseService() override;

    void SetDialogBuilder(DialogBuilder builder) { dialog_ = std::move(builder); }
    void SetUnavailableBuilder(UnavailableBuilder builder) { unavailable_ = std::move(builder); }
    const SandboxStoreSettings& Settings() const { return settings_; }

    // PurchaseService
    void Initialize(StoreListener& listener, const ConfigurationBuilder& builder) override;
    void Forget(StoreListener& listener) override;
    // StoreController
    const ProductCollection& Products() const override { return products_; }
    void InitiatePurchase(std::string_view productId) override;
    void ConfirmPendingPurchase(const Product& product) override;

    bool Initialized() const { return state_ == State::Ready; }
    // The product whose dialog waits for the player, or null; Buy and Cancel are the dialog's answers.
    const Product* AwaitingAnswer() const;
    // Buy records the purchase and delivers it after the delay; when its record cannot be written it is
    // refused instead, as InitiatePurchase refuses one while nothing can be saved.
    void Buy();
    void Cancel();
    // The dialog that says a purchase was refused because it could not be recorded, while it is up.
    GameObject* UnavailableNotice() const { return noticeRoot_.Get(); }
    void CloseUnavailableNotice();
    // Purchases recorded as paid and not completed, as stored.
    std::vector<std::string> PendingProducts() const;

    // The timed answers: initialisation, deliveries.
    void AfterInput(Engine& engine) override;

private:
    enum class State { Idle, Initializing, Ready, Failed };
    struct Record {
        std::string Transaction;
        std::string Product;
    };
    struct Delivery {
        Record What;
        double At; // real time
    };

    bool ReadProducts(const ConfigurationBuilder& builder);
    std::vector<Record> LoadRecords() const;
    void StoreRecords(const std::vector<Record>& records);
    void Deliver(const Record& record);
    // A purchase that cannot be recorded now: failed as "purchasing unavailable", with the notice.
    void Refuse(const Product* product);
    bool CanRecord() const;
    void CloseDialog();
    // The input is the dialogs' while one is up (InputState::TakeForOverlay): the game under them hears
    // no touch and no key, the back key that would close its popup included.
    void HoldInputWhileADialogIsUp();
    std::string NewTransactionId();

    SandboxStoreSettings settings_;
    std::function<int()> language_;
    DialogBuilder dialog_;
    UnavailableBuilder unavailable_;
    Engine* engine_ = nullptr;
    StoreListener* listener_ = nullptr;
    State state_ = State::Idle;
    double initAt_ = 0;
    bool initTimed_ = false;
    ProductCollection products_;
    std::optional<std::string> asking_; // the product id whose answer is awaited
    Ref<GameObject> dialogRoot_;
    Ref<GameObject> noticeRoot_;
    Engine* inputHeldOn_ = nullptr;
    std::vector<Delivery> deliveries_;
    std::vector<std::string> awaitingConfirmation_; // transactions answered "pending"
};

} // namespace engine::store
