#include "engine/store/SandboxPurchaseService.h"

#include "engine/core/Json.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/input/Input.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

namespace engine::store {

using json = nlohmann::json;

// ---------------------------------------------------------------------------------------------------------
// The interface's small parts

const Product* ProductCollection::WithId(std::string_view id) const {
    for (const Product& p : products_)
        if (p.Definition.Id == id) return &p;
    return nullptr;
}

ConfigurationBuilder& ConfigurationBuilder::AddProduct(std::string id, ProductType type) {
    products_.push_back({std::move(id), type});
    return *this;
}

std::string_view ToString(InitializationFailureReason reason) {
    switch (reason) {
    case InitializationFailureReason::PurchasingUnavailable:
        return "purchasing unavailable";
    case InitializationFailureReason::NoProductsAvailable:
        return "no products available";
    case InitializationFailureReason::AppNotKnown:
        return "app not known";
    }
    return "unknown";
}

std::string_view ToString(PurchaseFailureReason reason) {
    switch (reason) {
    case PurchaseFailureReason::PurchasingUnavailable:
        return "purchasing unavailable";
    case PurchaseFailureReason::ExistingPurchasePending:
        return "existing purchase pending";
    case PurchaseFailureReason::ProductUnavailable:
        return "product unavailable";
    case PurchaseFailureReason::SignatureInvalid:
        return "signature invalid";
    case PurchaseFailureReason::UserCancelled:
        return "user cancelled";
    case PurchaseFailureReason::PaymentDeclined:
        return "payment declined";
    case PurchaseFailureReason::DuplicateTransaction:
        return "duplicate transaction";
    case PurchaseFailureReason::Unknown:
        return "unknown";
    }
    return "unknown";
}

// ---------------------------------------------------------------------------------------------------------
// Settings

bool SandboxStoreSettings::Read(std::string_view text, std::string_view source) {
    JsonFault fault;
    json doc = ParseJson(text, &fault).value_or(nullptr);
    if (!doc.is_object()) {
        Log::Error("SandboxPurchaseService", "store sandbox: " + std::string(source) + " is " +
                                                 (fault.Detail.empty() ? "not a JSON object" : fault.Text()) +
                                                 "; its settings are ignored");
        return false;
    }
    auto delay = [&](const char* key, double& into) {
        auto it = doc.find(key);
        if (it == doc.end()) return;
        if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < 0 ||
            it->get<double>() > 86400) {
            Log::Error("SandboxPurchaseService",
                       "store sandbox: " + std::string(source) + ": " + key +
                           " must be a number of seconds from 0 to 86400; keeping " + std::to_string(into));
            return;
        }
        into = it->get<double>();
    };
    delay("InitDelay", InitDelay);
    delay("DeliveryDelay", DeliveryDelay);
    if (auto it = doc.find("InitFails"); it != doc.end()) {
        if (it->is_boolean())
            InitFails = it->get<bool>();
        else
            Log::Error("SandboxPurchaseService",
                       "store sandbox: " + std::string(source) + ": InitFails must be true or false");
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// The service

SandboxPurchaseService::SandboxPurchaseService(SandboxStoreSettings settings, std::function<int()> language)
    : settings_(settings), language_(std::move(language)) {}

SandboxPurchaseService::~SandboxPurchaseService() = default;

void SandboxPurchaseService::Initialize(StoreListener& listener, const ConfigurationBuilder& builder) {
    engine_ = Engine::HasCurrent() ? &Engine::Current() : nullptr;
    listener_ = &listener;
    products_ = {};
    if (!ReadProducts(builder)) {
        state_ = State::Failed;
        listener.OnInitializeFailed(InitializationFailureReason::NoProductsAvailable);
        return;
    }
    state_ = State::Initializing;
    // Timed from the next step's clock: Initialize may run before the engine has stepped at all.
    initTimed_ = false;
}

void SandboxPurchaseService::Forget(StoreListener& listener) {
    if (listener_ == &listener) listener_ = nullptr;
}

bool SandboxPurchaseService::ReadProducts(const ConfigurationBuilder& builder) {
    std::optional<std::string> text = Resources::LoadText(ProductsResource);
    JsonFault fault;
    json doc = text ? ParseJson(*text, &fault).value_or(nullptr) : json();
    if (!doc.is_object() || !doc.contains("Products") || !doc["Products"].is_array()) {
        Log::Error("SandboxPurchaseService",
                   std::string("store sandbox: the resource \"") + ProductsResource +
                       "\" is missing or not {\"Products\": [...]}" +
                       (fault.Detail.empty() ? "" : " (" + fault.Text() + ")") + "; no product is offered");
        return false;
    }
    const std::string language = std::to_string(language_ ? language_() : 0);
    // A text in the game's language, else in the first one the entry has.
    auto localised = [&](const json& entry, const char* key) -> std::string {
        auto it = entry.find(key);
        if (it == entry.end() || !it->is_object() || it->empty()) return "";
        auto exact = it->find(language);
        const json& chosen = exact != it->end() ? *exact : it->begin().value();
        return chosen.is_string() ? chosen.get<std::string>() : "";
    };
    // Only what the game registered and the store knows, in the game's order: a real store leaves out an
    // id it does not sell.
    for (const ProductDefinition& wanted : builder.Products())
        for (const json& entry : doc["Products"]) {
            if (!entry.is_object() || !entry.contains("Id") || !entry["Id"].is_string() ||
                entry["Id"].get<std::string>() != wanted.Id)
                continue;
            products_.Add(
                {wanted,
                 {localised(entry, "Price"), localised(entry, "Title"), localised(entry, "Description")}});
            break;
        }
    if (products_.All().empty()) {
        Log::Error("SandboxPurchaseService", "store sandbox: none of the registered products is in \"" +
                                                 std::string(ProductsResource) + "\"");
        return false;
    }
    return true;
}

void SandboxPurchaseService::AfterInput(Engine& engine) {
    engine_ = &engine;
    const double now = engine.Time().RealTime;
    if (state_ == State::Initializing) {
        if (!initTimed_) {
            initTimed_ = true;
            initAt_ = now + settings_.InitDelay;
        }
        if (now >= initAt_ && listener_) {
            if (settings_.InitFails) {
                state_ = State::Failed;
                listener_->OnInitializeFailed(InitializationFailureReason::PurchasingUnavailable);
                return;
            }
            state_ = State::Ready;
            listener_->OnInitialized(*this, *this);
            // What was paid for and never completed, from this run or an earlier one, once more.
            for (const Record& r : LoadRecords())
                Deliver(r);
        }
    }
    for (size_t i = 0; i < deliveries_.size();) {
        if (now >= deliveries_[i].At && listener_ && state_ == State::Ready) {
            const Record r = deliveries_[i].What;
            deliveries_.erase(deliveries_.begin() + static_cast<std::ptrdiff_t>(i));
            Deliver(r);
        } else {
            ++i;
        }
    }
    // The dialog's object went with a scene or by hand: the player gave no answer.
    if (asking_ && dialog_ && !dialogRoot_) Cancel();
    HoldInputWhileADialogIsUp();
}

void SandboxPurchaseService::InitiatePurchase(std::string_view productId) {
    const Product* product = products_.WithId(productId);
    auto fail = [&](PurchaseFailureReason reason) {
        if (listener_) listener_->OnPurchaseFailed(product, reason);
    };
    if (state_ != State::Ready) return fail(PurchaseFailureReason::PurchasingUnavailable);
    if (!product) return fail(PurchaseFailureReason::ProductUnavailable);
    if (asking_) return fail(PurchaseFailureReason::ExistingPurchasePending);
    // No payment without its record on storage, and none can be written now: not worth asking.
    if (!CanRecord()) return Refuse(product);
    CloseUnavailableNotice();
    asking_ = product->Definition.Id;
    Log::Info("SandboxPurchaseService", "store sandbox: asking the player to buy " + *asking_ + " for " +
                                            product->Metadata.LocalizedPriceString);
    if (dialog_ && engine_) {
        GameObject* root = dialog_(
            *engine_, *product, [this] { Buy(); }, [this] { Cancel(); });
        dialogRoot_ = root;
    }
    HoldInputWhileADialogIsUp();
}

void SandboxPurchaseService::HoldInputWhileADialogIsUp() {
    Engine* wanted = dialogRoot_ || noticeRoot_ ? engine_ : nullptr;
    if (wanted == inputHeldOn_) return;
    if (inputHeldOn_) inputHeldOn_->Input().GiveBack();
    inputHeldOn_ = wanted;
    if (inputHeldOn_) inputHeldOn_->Input().TakeForOverlay();
}

const Product* SandboxPurchaseService::AwaitingAnswer() const {
    return asking_ ? products_.WithId(*asking_) : nullptr;
}

void SandboxPurchaseService::CloseDialog() {
    if (GameObject* root = dialogRoot_.Get(); root && engine_) engine_->Destroy(root);
    dialogRoot_ = nullptr;
    HoldInputWhileADialogIsUp();
}

void SandboxPurchaseService::Buy() {
    if (!asking_ || !engine_) return;
    std::vector<Record> records = LoadRecords();
    std::string transaction = NewTransactionId();
    while (std::any_of(records.begin(), records.end(),
                       [&](const Record& r) { return r.Transaction == transaction; }))
        transaction = NewTransactionId();
    const Record record{transaction, *asking_};
    const Product* product = products_.WithId(record.Product);
    asking_.reset();
    CloseDialog();
    // Paid only once recorded on storage, before anything else, so that no kill from here on can lose it.
    // A record the store keeps in memory only would go with the process: taken back, nothing is paid.
    bool recorded = false;
    if (CanRecord()) {
        records.push_back(record);
        StoreRecords(records);
        recorded = engine_->Prefs().CanSave();
        if (!recorded) {
            records.pop_back();
            StoreRecords(records);
        }
    }
    if (!recorded) return Refuse(product);
    Log::Info("SandboxPurchaseService",
              "store sandbox: " + record.Product + " paid (" + record.Transaction + ")");
    deliveries_.push_back({record, engine_->Time().RealTime + settings_.DeliveryDelay});
}

bool SandboxPurchaseService::CanRecord() const {
    if (!engine_) return false;
    KeyValueStore& prefs = engine_->Prefs();
    // Storage that became writable in the background is taken up first.
    prefs.Poll();
    return prefs.CanSave();
}

void SandboxPurchaseService::Refuse(const Product* product) {
    const std::string id = product ? product->Definition.Id : std::string("(no product)");
    Log::Warning("SandboxPurchaseService",
                 "store sandbox: " + id +
                     " cannot be bought now: the saved data cannot be written, so the purchase could not be "
                     "recorded; nothing is paid");
    CloseUnavailableNotice();
    if (product && unavailable_ && engine_)
        noticeRoot_ = unavailable_(*engine_, *product, [this] { CloseUnavailableNotice(); });
    HoldInputWhileADialogIsUp();
    if (listener_) listener_->OnPurchaseFailed(product, PurchaseFailureReason::PurchasingUnavailable);
}

void SandboxPurchaseService::CloseUnavailableNotice() {
    if (GameObject* root = noticeRoot_.Get(); root && engine_) engine_->Destroy(root);
    noticeRoot_ = nullptr;
    HoldInputWhileADialogIsUp();
}

void SandboxPurchaseService::Cancel() {
    if (!asking_) return;
    const Product* product = products_.WithId(*asking_);
    asking_.reset();
    CloseDialog();
    if (listener_) listener_->OnPurchaseFailed(product, PurchaseFailureReason::UserCancelled);
}

void SandboxPurchaseService::Deliver(const Record& record) {
    const Product* product = products_.WithId(record.Product);
    if (!product || !engine_ || !listener_) {
        // Paid for, so kept: a later initialisation that offers it again delivers it.
        Log::Warning("SandboxPurchaseService",
                     "store sandbox: " + record.Product + " (" + record.Transaction +
                         ") is paid but not offered now; it is kept for a later start");
        return;
    }
    for (const std::string& t : awaitingConfirmation_)
        if (t == record.Transaction) return; // handed over this run already; waits for its confirmation
    auto same = [&](const Record& r) { return r.Transaction == record.Transaction; };
    std::vector<Record> records = LoadRecords();
    // Completed meanwhile (an initialisation delivered what was stored while this delivery waited): its
    // grant is made, and a second would be a pack given twice.
    if (std::none_of(records.begin(), records.end(), same)) return;
    KeyValueStore& prefs = engine_->Prefs();
    // The game's grant (its wallet's writes to this same store, made inside ProcessPurchase) and the
    // removal of the record commit as one transaction. Killed before the commit, the record is still
    // there and nothing was granted: the next start delivers it again. Killed after, it is granted and
    // gone. Written apart, a kill between the two would grant the pack twice or lose it. A "pending"
    // answer grants nothing and keeps the record: the grant comes with a later delivery.
    KeyValueStore::Scope once(prefs);
    const ProcessingResult result = listener_->ProcessPurchase({*product, record.Transaction});
    if (result == ProcessingResult::Pending) {
        awaitingConfirmation_.push_back(record.Transaction);
        return;
    }
    records = LoadRecords();
    std::erase_if(records, same);
    StoreRecords(records);
}

void SandboxPurchaseService::ConfirmPendingPurchase(const Product& product) {
    if (!engine_) return;
    const std::vector<Record> records = LoadRecords();
    for (auto t = awaitingConfirmation_.begin(); t != awaitingConfirmation_.end(); ++t) {
        auto r = std::find_if(records.begin(), records.end(), [&](const Record& rec) {
            return rec.Transaction == *t && rec.Product == product.Definition.Id;
        });
        if (r == records.end()) continue;
        const Record what = *r;
        awaitingConfirmation_.erase(t);
        // Handed over again as any delivery is, in a frame step and not inside the listener's own call:
        // the grant and the removal of the record are one transaction there.
        deliveries_.push_back({what, engine_->Time().RealTime});
        return;
    }
    Log::Warning("SandboxPurchaseService",
                 "store sandbox: no purchase of " + product.Definition.Id + " waits for a confirmation");
}

std::vector<std::string> SandboxPurchaseService::PendingProducts() const {
    std::vector<std::string> ids;
    for (const Record& r : LoadRecords())
        ids.push_back(r.Product);
    return ids;
}

std::vector<SandboxPurchaseService::Record> SandboxPurchaseService::LoadRecords() const {
    std::vector<Record> records;
    if (!engine_) return records;
    KeyValueStore& prefs = engine_->Prefs();
    if (!prefs.HasKey(PendingKey)) return records;
    const std::string text = prefs.GetString(PendingKey, "\x01");
    JsonFault fault;
    json doc = ParseJson(text, &fault).value_or(nullptr);
    bool readable = text != "\x01" && doc.is_array();
    if (readable)
        for (const json& r : doc) {
            if (!r.is_object() || !r.contains("Transaction") || !r["Transaction"].is_string() ||
                !r.contains("Product") || !r["Product"].is_string()) {
                readable = false;
                break;
            }
            records.push_back({r["Transaction"].get<std::string>(), r["Product"].get<std::string>()});
        }
    if (!readable) {
        // Not ours to throw away: paid purchases may be in it. Kept aside, once, before it is replaced.
        Log::Error("SandboxPurchaseService", std::string("store sandbox: the stored ") + PendingKey +
                                                 " cannot be read" +
                                                 (fault.TooDeep ? " (" + fault.Detail + ")" : "") +
                                                 "; it is kept aside and no purchase is delivered from it");
        const std::string base = std::string(PendingKey) + ".unreadable";
        const std::string shown = text == "\x01" ? std::to_string(prefs.GetInt(PendingKey)) : text;
        for (int n = 1;; ++n) {
            const std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
            if (!prefs.HasKey(aside)) {
                prefs.SetString(aside, shown);
                break;
            }
            if (prefs.GetString(aside) == shown) break;
        }
        prefs.DeleteKey(PendingKey);
        return {};
    }
    return records;
}

void SandboxPurchaseService::StoreRecords(const std::vector<Record>& records) {
    if (!engine_) return;
    KeyValueStore& prefs = engine_->Prefs();
    if (records.empty()) {
        prefs.DeleteKey(PendingKey);
        return;
    }
    json doc = json::array();
    for (const Record& r : records)
        doc.push_back({{"Transaction", r.Transaction}, {"Product", r.Product}});
    prefs.SetString(PendingKey, doc.dump());
}

std::string SandboxPurchaseService::NewTransactionId() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    static std::atomic<std::uint64_t> made{0};
    return "sandbox-" + std::to_string(ms) + "-" + std::to_string(++made);
}

} // namespace engine::store
