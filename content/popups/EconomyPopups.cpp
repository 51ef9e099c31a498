/*
 * Builds the exchange and energy popups in code and puts the economy managers on the services
 * object. Each popup is made in the same order: a root canvas with a titled panel, then the
 * labels, icons and buttons inside it, and last one game behaviour on the root, which is handed
 * the widgets it works with and has the buttons wired to its methods. The layout and fixed wording
 * are settled here, while amounts and payments are left to those behaviours. The exchange popup
 * also reads the diamond balance from the services object while it is being built.
 */
#include "content/popups/EconomyPopups.h"

#include "content/ui/Look.h"
#include "content/ui/Wiring.h"
#include "game/economy/CoinManager.h"
#include "game/economy/DiamondManager.h"
#include "game/economy/EnergyBuyPopupController.h"
#include "game/economy/EnergyManager.h"
#include "game/economy/EnergyTimerController.h"
#include "game/economy/ExchangePopup.h"
#include "game/screens/Launch.h"

#include <string>

namespace content {

using namespace engine;
using namespace content::ui;

namespace {

// Over the screens and their top bar.
constexpr int PopupSortOrder = 100;

struct PopupFrame {
    GameObject* Root;  // what the popup's behaviour sits on and destroys
    GameObject* Panel; // the rounded panel, its title and "CloseBtn"
};

PopupFrame MakePopup(Engine& e, GameObject* parent, const std::string& name, const std::string& title,
                     Vec2 size) {
    // The root is a canvas of its own in both cases; a given parent only changes where it hangs in
    // the tree.
    GameObject* root = MakeCanvas(e, name, PopupSortOrder);
    if (parent) root->SetParent(parent, false);
    return {root, MakePopupPanel(e, root, "Dim", title, size)};
}

// A diamond: a square on its point.
void MakeDiamondIcon(Engine& e, GameObject* parent, Vec2 anchor, Vec2 position, float size) {
    GameObject* icon = MakeRect(e, parent, "DiamondIcon", anchor, position, {size, size}, Center);
    AddImage(icon, Palette::Ice, ImageShape::RoundedRectangle, size * 0.12f)->RaycastTarget = false;
    // Turned by 45 degrees, the square reaches about 1.41 times its side across: a size of 24
    // takes up about 34 units, so leave that much room beside neighbouring text.
    icon->SetLocalEulerAngles({0, 0, 45});
}

void MakeCoinIcon(Engine& e, GameObject* parent, Vec2 anchor, Vec2 position, float size) {
    GameObject* icon = MakeRect(e, parent, "CoinIcon", anchor, position, {size, size}, Center);
    AddImage(icon, Palette::Amber, ImageShape::Circle)->RaycastTarget = false;
    // The rim scales with the coin: at size 30 it is a ring 19.8 across and 2.4 thick.
    GameObject* rim = MakeRect(e, icon, "Rim", Center, {0, 0}, {size * 0.66f, size * 0.66f});
    Image* ring = AddImage(rim, {0.80f, 0.55f, 0.10f, 1}, ImageShape::Ring);
    ring->RingThickness = size * 0.08f;
    ring->RaycastTarget = false;
}

// Needs a child named exactly "CloseBtn" with a Button on the panel, which MakePopupPanel has to
// provide.
Button* CloseButtonOf(const PopupFrame& popup) {
    return popup.Panel->Find("CloseBtn")->GetComponent<Button>();
}

GameObject* BuildExchangePopup(Engine& e, GameObject* parent) {
    const Vec2 size{580, 460};
    PopupFrame popup = MakePopup(e, parent, "ExchangePopup", "Exchange", size);
    GameObject* panel = popup.Panel;

    // Stays 0 when there is no services object or it carries no DiamondManager, so the popup can
    // still be built without them.
    int balance = 0;
    if (GameObject* services = e.FindWithTag(game::ServicesTag))
        if (auto* diamonds = services->GetComponent<game::DiamondManager>()) balance = diamonds->Diamond();

    // The balance, written once: the popup closes on the only change it makes.
    GameObject* have = MakeRect(e, panel, "Balance", Top, {0, -92}, {size.x - 60, 44});
    MakeLabel(e, have, "Caption", "Your diamonds", {0, 0.5f}, {0, 0}, {260, 44}, TextSize::Body, Palette::Fog,
              TextAnchor::MiddleLeft);
    MakeDiamondIcon(e, have, {1, 0.5f}, {-20, 0}, 24);
    Text* diamondText = MakeLabel(e, have, "DiamondText", std::to_string(balance), {1, 0.5f}, {-46, 0},
                                  {120, 44}, TextSize::Heading, Palette::Ice, TextAnchor::MiddleRight, true);

    // Fixed text that follows no value in the code, so a change to the exchange rate has to be
    // repeated here.
    MakeLabel(e, panel, "Rate", "1 diamond = 5 coins", Top, {0, -136}, {size.x - 60, 30}, TextSize::Small,
              Palette::Fog);

    // The number of diamonds to exchange.
    MakeLabel(e, panel, "AmountCaption", "Diamonds to exchange", Center, {0, 42}, {size.x - 60, 30},
              TextSize::Small, Palette::Bone);
    GameObject* fieldObject = MakeRect(e, panel, "DiamondIF", Center, {0, -6}, {260, 60});
    Image* fieldFace = AddImage(fieldObject, Palette::Night, ImageShape::RoundedRectangle, 14);
    // The border is two stacked fills: a faint ice-coloured one over the whole field, then a dark
    // one inset by 2 units that leaves only a thin edge visible. The inner radius is 12 because 14
    // less the inset of 2 keeps the corners parallel. Neither takes presses, so they reach the
    // field's own face, and both are created before the text so that it draws over them.
    GameObject* frame = MakeFill(e, fieldObject, "Frame");
    Image* frameRing = AddImage(frame, Palette::Ice, ImageShape::RoundedRectangle, 14);
    frameRing->Color.a = 0.35f;
    frameRing->RaycastTarget = false;
    GameObject* inner = MakeFill(e, frame, "Inner", 2, 2, 2, 2);
    AddImage(inner, Palette::Night, ImageShape::RoundedRectangle, 12)->RaycastTarget = false;
    auto* field = fieldObject->AddComponent<InputField>();
    field->ContentType = InputContentType::IntegerNumber;
    field->TargetGraphic = fieldFace;
    field->TextComponent = AddText(MakeFill(e, fieldObject, "Text", 16, 0, 16, 0), "", TextSize::Heading,
                                   Palette::Bone, TextAnchor::MiddleCenter, true);
    // The field starts empty, so this 0 shows until something is typed, matching the 0 that the
    // preview starts with.
    field->Placeholder =
        AddText(MakeFill(e, fieldObject, "Placeholder", 16, 0, 16, 0), "0", TextSize::Heading, Palette::Fog);

    // What the exchange gives.
    GameObject* gives = MakeRect(e, panel, "Preview", Center, {0, -74}, {size.x - 60, 48});
    // Positions are measured from the row's centre: the caption ends at -110 + 70 = -40, the coin
    // spans -29 to 1 and the amount starts at 80 - 75 = 5, so the three stand close together
    // without overlapping.
    MakeLabel(e, gives, "Caption", "You get", Center, {-110, 0}, {140, 48}, TextSize::Body, Palette::Fog,
              TextAnchor::MiddleRight);
    MakeCoinIcon(e, gives, Center, {-14, 0}, 30);
    Text* coinText = MakeLabel(e, gives, "CoinText", "0", Center, {80, 0}, {150, 48}, TextSize::Heading,
                               Palette::Amber, TextAnchor::MiddleLeft, true);

    Button* confirm = MakeButton(e, panel, "ConfirmBtn", "Exchange", Bottom, {0, 34}, {240, 64},
                                 ButtonStyle::Primary, TextSize::Heading);

    auto* exchange = popup.Root->AddComponent<game::ExchangePopup>();
    exchange->DiamondText = diamondText;
    exchange->CoinText = coinText;
    exchange->DiamondIF = field;
    // The new text is dropped because DiamondChanged takes no argument; the behaviour holds the
    // field itself through DiamondIF.
    content::ui::Wire(exchange, field->OnValueChanged,
                      [exchange](const std::string&) { exchange->DiamondChanged(); });
    content::ui::Wire(confirm->OnClick, exchange, &game::ExchangePopup::Exchange);
    content::ui::Wire(CloseButtonOf(popup)->OnClick, exchange, &game::ExchangePopup::DisposePopup);
    return popup.Root;
}

GameObject* BuildEnergyBuyPopup(Engine& e, GameObject* parent) {
    const Vec2 size{640, 470};
    PopupFrame popup = MakePopup(e, parent, "EnergyBuyPopup", "Energy", size);
    GameObject* panel = popup.Panel;

    // The energy and the time to the next point.
    GameObject* status = MakeRect(e, panel, "Status", Top, {0, -92}, {size.x - 60, 120}, Top);
    AddImage(status, Palette::Slate, ImageShape::RoundedRectangle, 18)->RaycastTarget = false;
    MakeLabel(e, status, "EnergyCaption", "Energy", Center, {-145, 26}, {240, 30}, TextSize::Small,
              Palette::Fog);
    Text* energyText = MakeLabel(e, status, "EnergyText", "", Center, {-145, -14}, {240, 56}, TextSize::Title,
                                 Palette::Teal, TextAnchor::MiddleCenter, true);
    MakeLabel(e, status, "TimerCaption", "Next point in", Center, {145, 26}, {240, 30}, TextSize::Small,
              Palette::Fog);
    Text* timer = MakeLabel(e, status, "TimerText", "", Center, {145, -14}, {240, 56}, TextSize::Title,
                            Palette::Bone, TextAnchor::MiddleCenter, true);
    // The countdown has a behaviour of its own on the label's object; the popup's controller is
    // not given this text.
    timer->Object()->AddComponent<game::EnergyTimerController>();

    // Two offers side by side: the refill for diamonds and the video.
    auto offer = [&](const char* name, float x, const char* caption) {
        // With x at -150 and 150, the cards span -285 to -15 and 15 to 285, leaving 30 between
        // them and 35 to the panel's sides. They reach 240 above the panel's bottom, while the
        // status box ends at 470 - 92 - 120 = 258, so making either taller uses up the 18 units
        // left.
        GameObject* card = MakeRect(e, panel, name, Bottom, {x, 30}, {270, 210}, {0.5f, 0});
        AddImage(card, {1, 1, 1, 0.04f}, ImageShape::RoundedRectangle, 18)->RaycastTarget = false;
        MakeLabel(e, card, "Caption", caption, Top, {0, -30}, {250, 34}, TextSize::Body, Palette::Bone,
                  TextAnchor::MiddleCenter, true);
        return card;
    };
    GameObject* refill = offer("Refill", -150, "Full refill");
    // Taken from the controller's constant, so the label follows a change of price.
    MakeLabel(e, refill, "Price", std::to_string(game::EnergyBuyPopupController::RefillPrice), Center,
              {-40, 8}, {100, 48}, TextSize::Heading, Palette::Ice, TextAnchor::MiddleRight, true);
    MakeDiamondIcon(e, refill, Center, {30, 8}, 24);
    Button* buy =
        MakeButton(e, refill, "RefillBtn", "Refill", Bottom, {0, 20}, {220, 60}, ButtonStyle::Primary);

    GameObject* video = offer("Video", 150, "Watch a video");
    // Unlike the refill price, this amount is written out by hand and must be kept equal to what
    // the video really gives.
    MakeLabel(e, video, "Reward", "+2 energy", Center, {0, 8}, {220, 48}, TextSize::Heading, Palette::Teal,
              TextAnchor::MiddleCenter, true);
    Button* watch =
        MakeButton(e, video, "VideoBtn", "\u25B6 Watch", Bottom, {0, 20}, {220, 60}, ButtonStyle::Secondary);

    auto* controller = popup.Root->AddComponent<game::EnergyBuyPopupController>();
    // The store is passed as a template path, not an object; RegisterEconomyTemplates does not
    // register that path.
    controller->StorePopup = StorePopupPath;
    controller->EnergyText = energyText;
    content::ui::Wire(buy->OnClick, controller, &game::EnergyBuyPopupController::BuyEnergyClicked);
    content::ui::Wire(watch->OnClick, controller, &game::EnergyBuyPopupController::WatchVideoClicked);
    content::ui::Wire(CloseButtonOf(popup)->OnClick, controller,
                      &game::EnergyBuyPopupController::DisposePopup);
    return popup.Root;
}

} // namespace

// Adds new components without looking for existing ones, so call it once for each services object.
// BuildExchangePopup later looks up the DiamondManager added here.
void AddEconomyManagers(GameObject* services) {
    services->AddComponent<game::CoinManager>();
    services->AddComponent<game::DiamondManager>();
    services->AddComponent<game::EnergyManager>();
}

// Hands over the build functions without calling them, so each popup's contents, including the
// diamond balance, are made when an instance is built.
void RegisterEconomyTemplates(Engine& e) {
    e.RegisterTemplate(ExchangePopupPath, BuildExchangePopup);
    e.RegisterTemplate(EnergyBuyPopupPath, BuildEnergyBuyPopup);
}

} // namespace content
