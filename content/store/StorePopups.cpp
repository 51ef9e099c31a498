/*
 * Builds the store's popups in code: the choice between diamonds and coins, the two grids of
 * packs, and the dialogs of the sandbox purchase service. RegisterStoreTemplates files the three
 * game popups under template paths, and their controllers are handed paths to one another instead
 * of pointers. Each builder makes a frame, puts a controller on its root, fills the panel and
 * wires the buttons to that controller. A pressed pack card passes its product id to the
 * controller's BuyAttempt. AddSandboxStore gives the service its settings and the two dialog
 * builders, whose buttons answer through the callbacks the service supplies.
 */
#include "content/store/StorePopups.h"

#include "content/menus/MenuLook.h"
#include "content/menus/MenuPopups.h"
#include "content/popups/EconomyPopups.h"
#include "content/ui/Look.h"
#include "content/ui/Wiring.h"
#include "engine/store/SandboxPurchaseService.h"
#include "game/common/GameSettings.h"
#include "game/localisation/LanguageManager.h"
#include "game/store/Gems.h"
#include "game/store/IAPManager.h"
#include "game/store/StorePopups.h"

#include <string>

namespace content {

using namespace engine;
using namespace content::ui;
using content::menus::AddPicture;
using content::menus::Say;

namespace {

// Over the screens and their top bar; the sandbox's dialog over every popup.
constexpr int StoreSortOrder = 100;
constexpr int SandboxSortOrder = 200;

// The six gems' colours, in the packs' order.
constexpr Vec4 GemColours[6] = {{0.30f, 0.62f, 0.98f, 1}, {0.92f, 0.27f, 0.30f, 1}, {0.25f, 0.80f, 0.50f, 1},
                                {0.96f, 0.50f, 0.78f, 1}, {0.98f, 0.80f, 0.22f, 1}, {0.66f, 0.42f, 0.95f, 1}};

// Puts a comma before each group of three digits counted from the right. For 12500 there are five
// digits, and at i = 2 three remain, so the result is "12,500". The i > 0 test keeps 100000 from
// starting with a comma. Expects n not to be negative, since a minus sign would be counted as a
// digit.
std::string Grouped(int n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// A gem of `colour`: a rounded square on its point with a facet of light.
void MakeGem(Engine& e, GameObject* parent, Vec2 position, float size, Vec4 colour) {
    GameObject* gem = MakeRect(e, parent, "Gem", Center, position, {size, size}, Center);
    AddPicture(gem, colour, ImageShape::RoundedRectangle, size * 0.14f);
    gem->SetLocalEulerAngles({0, 0, 45});
    // The facet is a child of the gem, so it takes the 45 degree turn with it and needs no angle
    // of its own. Its sizes scale with the gem: at size 40 it is 14.4 wide and centred 12 in from
    // the corner on both axes.
    GameObject* facet =
        MakeRect(e, gem, "Facet", {1, 1}, {-size * 0.3f, -size * 0.3f}, {size * 0.36f, size * 0.36f}, Center);
    AddPicture(facet, {1, 1, 1, 0.5f}, ImageShape::RoundedRectangle, size * 0.06f);
}

// What a popup builder needs after MakeFrame: Root carries the controller and is what the builder
// returns, Panel is the parent of the contents, and Close is not yet wired, because each
// controller closes through its own method.
struct Frame {
    GameObject* Root;
    GameObject* Panel;
    Button* Close;
};

// Makes the canvas, dimmed backdrop and titled panel shared by the game's store popups. The title
// is the text given to the panel, while titleWord is the key handed to Say. A null parent leaves
// the canvas at the top level.
Frame MakeFrame(Engine& e, GameObject* parent, const char* name, const char* title, const char* titleWord,
                Vec2 size) {
    GameObject* root = MakeCanvas(e, name, StoreSortOrder);
    if (parent) root->SetParent(parent, false);
    GameObject* panel = MakePopupPanel(e, root, "Dim", title, size);
    // The two Find paths rely on the names MakePopupPanel gives its children. The results are used
    // without a null test, so renaming "TitleBand/Title" or "CloseBtn" there must be matched here.
    Say(panel->Find("TitleBand/Title")->GetComponent<Text>(), titleWord);
    return {root, panel, panel->Find("CloseBtn")->GetComponent<Button>()};
}

// A pack card: the whole card is the button, named by the product's id.
struct Card {
    Button* Btn;
    Text* Header;
    Text* Price;
};

// Lays out one card and leaves the header empty and the price reading "Buy" for the caller to
// replace. Measured up from the bottom of a 170 high card, the price band covers 10 to 50 and the
// header 57 to 97. That leaves the top for the caller's picture, which both stores centre 48 above
// the middle, at 133.
Card MakeCard(Engine& e, GameObject* panel, const char* id, Vec2 at, Vec2 size) {
    Button* b = MakeButton(e, panel, id, "", Center, at, size, ButtonStyle::Secondary);
    GameObject* o = b->Object();
    Text* header = MakeLabel(e, o, "Header", "", Center, {0, -8}, {size.x - 20, 40}, TextSize::Heading,
                             Palette::Bone, TextAnchor::MiddleCenter, true);
    GameObject* band = MakeRect(e, o, "PriceBand", Bottom, {0, 10}, {size.x - 24, 40}, Bottom);
    AddPicture(band, Palette::Teal, ImageShape::RoundedRectangle, 12);
    Text* price = MakeLabel(e, band, "Price", "Buy", Center, {0, 0}, {size.x - 30, 40}, TextSize::Body,
                            Palette::Bone, TextAnchor::MiddleCenter, true);
    return {b, header, price};
}

// Connects a card to BuyAttempt on either store's controller; a template serves because the two
// classes only need to share that method's name. The id is taken as a string and copied into the
// handler, so the handler does not depend on the caller's text.
template <class Controller>
void BindBuy(Button* b, Controller* c, std::string id) {
    // The handler looks the controller up through the Ref at each click, and a click does nothing
    // if the Ref gives null.
    const Ref<Controller> ref(c);
    content::ui::Wire(c, b->OnClick, [ref, id] {
        if (Controller* controller = ref.Get()) controller->BuyAttempt(id);
    });
}

GameObject* BuildDiamondStore(Engine& e, GameObject* parent) {
    const Vec2 size{960, 600};
    Frame f = MakeFrame(e, parent, "StorePopup", "Diamond packs", "DiamondPacks", size);
    auto* controller = f.Root->AddComponent<game::StorePopupController>();
    controller->Exchange = ExchangePopupPath;
    controller->StorePanal = menus::ShopPanelPath;

    const Vec2 card{280, 170};
    // GemColours is indexed by pack, so the list may hold at most six packs unless the colours are
    // extended too. The grid has the same limit: a seventh pack would get column 0 and y = -68,
    // right on top of the fourth.
    for (size_t i = 0; i < game::DiamondPacks.size(); ++i) {
        const game::Pack& pack = game::DiamondPacks[i];
        // Columns fall at x = -300, 0 and 300 and rows at y = 120 and -68. Pack 4 has 4 % 3 = 1,
        // so it sits at (0, -68). Cards of 280 by 170 are left 20 apart across and 18 apart down.
        const Vec2 at{(static_cast<float>(i % 3) - 1) * 300, i < 3 ? 120.0f : -68.0f};
        Card c = MakeCard(e, f.Panel, pack.Id, at, card);
        MakeGem(e, c.Btn->Object(), {0, 48}, 40, GemColours[i]);
        c.Header->SetText(Grouped(pack.Amount));
        // Here each card carries its own price component, tied to the product by id and to the
        // label it should write. The coin store instead hands its price labels to the controller.
        auto* price = c.Btn->Object()->AddComponent<game::ProductPriceLabel>();
        price->ProductId = pack.Id;
        price->Label = c.Price;
        BindBuy(c.Btn, controller, pack.Id);
    }

    Button* exchange = Say(MakeButton(e, f.Panel, "ExchangeBtn", "Exchange", Bottom, {-300, 40}, {220, 60},
                                      ButtonStyle::Secondary),
                           "Exchange");
    Button* packs =
        Say(MakeButton(e, f.Panel, "PacksBtn", "Packs", Bottom, {-60, 40}, {220, 60}, ButtonStyle::Secondary),
            "Packs");
    Button* video = Say(
        MakeButton(e, f.Panel, "VideoBtn", "Watch video", Bottom, {240, 40}, {320, 60}, ButtonStyle::Primary),
        "WatchVideo");
    MakeGem(e, video->Object(), {-126, 0}, 20, GemColours[0]);
    content::ui::Wire(exchange->OnClick, controller, &game::StorePopupController::GoExchange);
    content::ui::Wire(packs->OnClick, controller, &game::StorePopupController::packagebtn);
    content::ui::Wire(video->OnClick, controller, &game::StorePopupController::WatchVideo);
    content::ui::Wire(f.Close->OnClick, controller, &game::StorePopupController::DisposePopup);
    return f.Root;
}

GameObject* BuildCoinStore(Engine& e, GameObject* parent) {
    const Vec2 size{960, 600};
    Frame f = MakeFrame(e, parent, "CoinShop", "Coin packs", "CoinPacks", size);
    auto* controller = f.Root->AddComponent<game::CoineShopControll>();
    controller->Exchange = ExchangePopupPath;
    // The controller keeps its labels in fields named by colour, so these two tables map a pack's
    // index to its field: pack 0 fills the blue pair and pack 5 the purple one. Their order must
    // follow CoinPacks and each other, or a price would show on another pack's card. Six entries
    // again limit the list to six packs.
    Ref<Text>* headers[] = {&controller->BlueHeader, &controller->RedHeader,    &controller->GreenHeader,
                            &controller->PinkHeader, &controller->YellowHeader, &controller->PurpleHeader};
    Ref<Text>* prices[] = {&controller->BluePrice, &controller->RedPrice,    &controller->GreenPrice,
                           &controller->PinkPrice, &controller->YellowPrice, &controller->PurplePrice};
    const Vec2 card{280, 170};
    for (size_t i = 0; i < game::CoinPacks.size(); ++i) {
        const game::Pack& pack = game::CoinPacks[i];
        const Vec2 at{(static_cast<float>(i % 3) - 1) * 300, i < 3 ? 120.0f : -68.0f};
        Card c = MakeCard(e, f.Panel, pack.Id, at, card);
        // More coins, a bigger stack.
        const int stack = 1 + static_cast<int>(i / 2);
        // The integer division gives stacks of 1, 1, 2, 2, 3 and 3 coins for the six packs. Taking
        // away (stack - 1) * 0.5 centres the row: three coins land at -26, 0 and 26, two at -13
        // and 13. Coins 38 wide set 26 apart overlap by 12.
        for (int k = 0; k < stack; ++k)
            menus::MakeCoinIcon(e, c.Btn->Object(), Center,
                                {(static_cast<float>(k) - (stack - 1) * 0.5f) * 26, 48}, 38);
        c.Header->SetText(Grouped(pack.Amount));
        *headers[i] = c.Header;
        *prices[i] = c.Price;
        BindBuy(c.Btn, controller, pack.Id);
    }
    Button* exchange = Say(MakeButton(e, f.Panel, "ExchangeBtn", "Exchange", Bottom, {-180, 40}, {220, 60},
                                      ButtonStyle::Secondary),
                           "Exchange");
    Button* video = Say(
        MakeButton(e, f.Panel, "VideoBtn", "Watch video", Bottom, {120, 40}, {320, 60}, ButtonStyle::Primary),
        "WatchVideo");
    MakeGem(e, video->Object(), {-126, 0}, 20, GemColours[0]);
    content::ui::Wire(exchange->OnClick, controller, &game::CoineShopControll::GoExchange);
    content::ui::Wire(video->OnClick, controller, &game::CoineShopControll::WatchVideo);
    content::ui::Wire(f.Close->OnClick, controller, &game::CoineShopControll::DisposePopup);
    return f.Root;
}

// The two choices are large buttons with empty captions, since the picture and the "Name" label
// are added as children. At x = -160 and 160 with a width of 280, they leave a gap of 40 between
// them.
GameObject* BuildShopPanel(Engine& e, GameObject* parent) {
    const Vec2 size{720, 440};
    Frame f = MakeFrame(e, parent, "ShopPanel", "Store", "Store", size);
    auto* panel = f.Root->AddComponent<game::ShopingPanal>();
    // These are template paths, so they must be the same constants that RegisterStoreTemplates
    // registers.
    panel->diamoandShop = StorePopupPath;
    panel->coinshop = CoinShopPath;
    Say(MakeLabel(e, f.Panel, "Question", "What would you like to buy?", Top, {0, -110}, {size.x - 80, 40},
                  TextSize::Body, Palette::Fog),
        "ChooseStore");
    const Vec2 button{280, 190};
    Button* diamonds =
        MakeButton(e, f.Panel, "DiamondsBtn", "", Bottom, {-160, 44}, button, ButtonStyle::Secondary);
    MakeGem(e, diamonds->Object(), {0, 28}, 56, GemColours[0]);
    Say(MakeLabel(e, diamonds->Object(), "Name", "Diamonds", Bottom, {0, 18}, {260, 44}, TextSize::Heading,
                  Palette::Bone, TextAnchor::MiddleCenter, true),
        "Diamonds");
    Button* coins = MakeButton(e, f.Panel, "CoinsBtn", "", Bottom, {160, 44}, button, ButtonStyle::Secondary);
    menus::MakeCoinIcon(e, coins->Object(), Center, {0, 28}, 70);
    Say(MakeLabel(e, coins->Object(), "Name", "Coins", Bottom, {0, 18}, {260, 44}, TextSize::Heading,
                  Palette::Bone, TextAnchor::MiddleCenter, true),
        "Coins");
    content::ui::Wire(diamonds->OnClick, panel, &game::ShopingPanal::DiamondBtn);
    content::ui::Wire(coins->OnClick, panel, &game::ShopingPanal::coinBtn);
    content::ui::Wire(f.Close->OnClick, panel, &game::ShopingPanal::Shopback);
    return f.Root;
}

} // namespace

void AddSandboxStore(Engine& e) {
    namespace settings = game::GameSettings;
    // The settings are read once, when the service is added, and copied into its own structure;
    // nothing here reads them again.
    const settings::Values values = settings::Current();
    store::SandboxStoreSettings sandboxSettings;
    sandboxSettings.InitDelay = values.Get(settings::StoreInitDelay);
    sandboxSettings.InitFails = values.Get(settings::StoreInitFails);
    sandboxSettings.DeliveryDelay = values.Get(settings::StoreDeliveryDelay);
    // The language is passed as a function, not a value, so that each call sees the language
    // active at that moment. It gives 0 while there is no manager or no active language, which
    // lets the service be added before either exists.
    auto* sandbox = e.AddSystem<store::SandboxPurchaseService>(sandboxSettings, [] {
        game::LanguageManager* languages = game::LanguageManager::Instance.Get();
        return languages && languages->ActiveLanguage ? languages->ActiveLanguage->Id : 0;
    });
    sandbox->SetDialogBuilder(BuildSandboxDialog);
    sandbox->SetUnavailableBuilder(BuildSandboxUnavailableDialog);
}

void AddStoreManager(GameObject* services) {
    services->AddComponent<game::IAPManager>();
}

// Registers the three popups together because they refer to each other by path: the choice panel
// names both stores, and the diamond store names the choice panel.
void RegisterStoreTemplates(Engine& e) {
    e.RegisterTemplate(StorePopupPath, BuildDiamondStore);
    e.RegisterTemplate(CoinShopPath, BuildCoinStore);
    e.RegisterTemplate(menus::ShopPanelPath, BuildShopPanel);
}

namespace {

// The sandbox store's own frame, full screen and over everything: an amber frame and badge, nothing like
// the game's own popups, so that nobody takes it for a real store. Returns the panel.
GameObject* MakeSandboxFrame(Engine& e, GameObject* root, const char* title, const char* titleWord) {
    // Keeps the dialog through a scene load, which would otherwise remove it along with the
    // buttons that answer the purchase.
    e.DontDestroyOnLoad(root);
    AddImage(MakeFill(e, root, "Backdrop"), {0.02f, 0.03f, 0.05f, 0.9f}); // takes every press under it
    const Vec2 size{680, 460};
    GameObject* panel = MakeRect(e, root, "Panel", Center, {0, 0}, size);
    AddImage(panel, Palette::Amber, ImageShape::RoundedRectangle, 28);
    // The face is inset by 4 on each side, so the amber panel behind it shows as a border 4 wide.
    // Its corner radius is 24, the panel's 28 less those 4, which keeps the border even around the
    // corners.
    AddPicture(MakeFill(e, panel, "Face", 4, 4, 4, 4), Palette::Dusk, ImageShape::RoundedRectangle, 24);
    GameObject* badge = MakeRect(e, panel, "Badge", Top, {0, -24}, {180, 34}, Top);
    AddPicture(badge, Palette::Amber, ImageShape::RoundedRectangle, 17);
    MakeLabel(e, badge, "Text", "SANDBOX", Center, {0, 0}, {180, 34}, TextSize::Small, Palette::Night,
              TextAnchor::MiddleCenter, true);
    Say(MakeLabel(e, panel, "Title", title, Top, {0, -70}, {size.x - 60, 50}, TextSize::Heading,
                  Palette::Bone, TextAnchor::MiddleCenter, true),
        titleWord);
    return panel;
}

} // namespace

GameObject* BuildSandboxDialog(Engine& e, const store::Product& product, std::function<void()> buy,
                               std::function<void()> cancel) {
    GameObject* root = MakeCanvas(e, "SandboxPurchase", SandboxSortOrder);
    GameObject* panel = MakeSandboxFrame(e, root, "Sandbox purchase", "SandboxPurchase");
    // The panel is anchored to a point, so its SizeDelta is its full size: 680 here, making the
    // product label 620 wide. Stretched anchors would turn this into a difference from the
    // parent's width.
    const float width = panel->GetComponent<RectTransform>()->SizeDelta.x;
    Say(MakeLabel(e, panel, "Note", "This is the game's test store: no real money changes hands.", Top,
                  {0, -122}, {width - 80, 56}, TextSize::Small, Palette::Fog),
        "SandboxNote");
    // Title and price come from the product's metadata already localised, so they are shown as
    // given and do not go through Say.
    MakeLabel(e, panel, "Product", product.Metadata.LocalizedTitle, Center, {0, 12}, {width - 60, 44},
              TextSize::Heading, Palette::Bone, TextAnchor::MiddleCenter, true);
    MakeLabel(e, panel, "Price", product.Metadata.LocalizedPriceString, Center, {0, -40}, {width - 60, 56},
              TextSize::Title, Palette::Amber, TextAnchor::MiddleCenter, true);
    Button* confirm = Say(MakeButton(e, panel, "ConfirmBtn", "Buy", Bottom, {130, 40}, {230, 68},
                                     ButtonStyle::Primary, TextSize::Heading),
                          "Buy");
    Button* no = Say(MakeButton(e, panel, "CancelBtn", "Cancel", Bottom, {-130, 40}, {230, 68},
                                ButtonStyle::Secondary, TextSize::Heading),
                     "Cancel");
    // The dialog holds its buttons' connections: the store's answers end with it.
    RectTransform* dialog = root->GetComponent<RectTransform>();
    // Each handler keeps its own copy of the callback and calls it without a test, so both must be
    // set: calling an empty std::function throws. The handlers do not close the dialog themselves;
    // that is left to whoever holds the returned root.
    content::ui::Wire(dialog, confirm->OnClick, [buy] { buy(); });
    content::ui::Wire(dialog, no->OnClick, [cancel] { cancel(); });
    return root;
}

// Shown in place of the purchase dialog when a purchase could not be recorded. It offers no price
// and no way to buy, only one button that calls close, which must be set for the same reason as
// the callbacks above.
GameObject* BuildSandboxUnavailableDialog(Engine& e, const store::Product& product,
                                          std::function<void()> close) {
    GameObject* root = MakeCanvas(e, "SandboxUnavailable", SandboxSortOrder);
    GameObject* panel = MakeSandboxFrame(e, root, "Purchase unavailable", "PurchaseUnavailable");
    const float width = panel->GetComponent<RectTransform>()->SizeDelta.x;
    MakeLabel(e, panel, "Product", product.Metadata.LocalizedTitle, Top, {0, -128}, {width - 60, 44},
              TextSize::Heading, Palette::Amber, TextAnchor::MiddleCenter, true);
    Say(MakeLabel(e, panel, "Note",
                  "Your progress cannot be saved right now, so the purchase could not be recorded. Nothing "
                  "was paid. Try again once the game can save.",
                  Top, {0, -180}, {width - 80, 130}, TextSize::Body, Palette::Fog),
        "PurchaseNotRecorded");
    Button* ok = Say(MakeButton(e, panel, "CloseBtn", "Close", Bottom, {0, 40}, {260, 68},
                                ButtonStyle::Primary, TextSize::Heading),
                     "Close");
    content::ui::Wire(root->GetComponent<RectTransform>(), ok->OnClick, [close] { close(); });
    return root;
}

} // namespace content
