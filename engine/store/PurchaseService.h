// The platform's in-app purchase service, as the game uses it. The game registers its products by id when
// it initialises the service with a listener; the service answers with its controller (the product
// collection with each product's localised price, title and description, and the purchases) or a failure.
// A purchase the player paid for is handed to the listener, which either grants it and answers "complete"
// (the purchase is consumed), or grants nothing and answers "pending": it cannot take the purchase yet,
// and calls ConfirmPendingPurchase once it can, whereupon the service hands the purchase over again. A
// service delivers a paid purchase again at its next initialisation until it has been completed. So a
// purchase is granted exactly once, at the answer "complete": a listener grants what it is handed when it
// answers so, and nothing when it answers "pending".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine::store {

enum class ProductType { Consumable, NonConsumable, Subscription };

struct ProductDefinition {
    std::string Id;
    ProductType Type = ProductType::Consumable;
};

struct ProductMetadata {
    std::string LocalizedPriceString; // as the store shows it: currency and number format included
    std::string LocalizedTitle;
    std::string LocalizedDescription;
};

struct Product {
    ProductDefinition Definition;
    ProductMetadata Metadata;
};

// The products the service offers, in the order they were registered.
class ProductCollection {
public:
    const std::vector<Product>& All() const { return products_; }
    // The product with exactly this id (case counts), or null.
    const Product* WithId(std::string_view id) const;

    void Add(Product product) { products_.push_back(std::move(product)); }

private:
    std::vector<Product> products_;
};

// What the service is initialised with.
class ConfigurationBuilder {
public:
    ConfigurationBuilder& AddProduct(std::string id, ProductType type);
    const std::vector<ProductDefinition>& Products() const { return products_; }

private:
    std::vector<ProductDefinition> products_;
};

class StoreController {
public:
    virtual ~StoreController() = default;
    virtual const ProductCollection& Products() const = 0;
    // Starts buying the product; the listener hears ProcessPurchase or OnPurchaseFailed later.
    virtual void InitiatePurchase(std::string_view productId) = 0;
    // The listener can now take a purchase of `product` it answered "pending" for (the oldest such): the
    // service hands it over again, in a later frame step, to be granted and completed.
    virtual void ConfirmPendingPurchase(const Product& product) = 0;
};

// The store-specific extensions; the game uses none.
class ExtensionProvider {
public:
    virtual ~ExtensionProvider() = default;
};

enum class InitializationFailureReason { PurchasingUnavailable, NoProductsAvailable, AppNotKnown };

enum class PurchaseFailureReason {
    PurchasingUnavailable,
    ExistingPurchasePending,
    ProductUnavailable,
    SignatureInvalid,
    UserCancelled,
    PaymentDeclined,
    DuplicateTransaction,
    Unknown
};

// "purchasing unavailable", "user cancelled"...
std::string_view ToString(InitializationFailureReason reason);
std::string_view ToString(PurchaseFailureReason reason);

struct PurchaseEvent {
    const Product& PurchasedProduct;
    std::string TransactionId;
};

enum class ProcessingResult { Complete, Pending };

// Every call comes on the main thread, during a frame step.
class StoreListener {
public:
    virtual ~StoreListener() = default;
    virtual void OnInitialized(StoreController& controller, ExtensionProvider& extensions) = 0;
    virtual void OnInitializeFailed(InitializationFailureReason reason) = 0;
    // Complete: granted now. Pending: nothing granted; it comes again after ConfirmPendingPurchase.
    virtual ProcessingResult ProcessPurchase(const PurchaseEvent& purchase) = 0;
    // `product` is null when the id named no product.
    virtual void OnPurchaseFailed(const Product* product, PurchaseFailureReason reason) = 0;
};

class PurchaseService {
public:
    virtual ~PurchaseService() = default;
    // Starts initialising for `listener`, which must stay alive until it is forgotten (Forget) or the
    // service is gone. A second call replaces the first listener.
    virtual void Initialize(StoreListener& listener, const ConfigurationBuilder& builder) = 0;
    // The listener is going away: nothing more is said to it.
    virtual void Forget(StoreListener& listener) = 0;
};

} // namespace engine::store
