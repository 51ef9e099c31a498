/*
 * Lays out the menu screens' top bar and hands its live parts to one TopBarController. BuildTopBar
 * places the store button, the two balances and the energy capsule from the right edge inwards,
 * then the optional screen mark and title at the left. The helpers return only the labels, slider
 * and button that the controller needs, so it never has to search for them by name. The exit
 * popup's template has to be registered before a bar is built.
 */
#include "content/menus/TopBar.h"

#include "content/menus/MenuLook.h"
#include "content/menus/MenuPopups.h"
#include "content/popups/EconomyPopups.h"
#include "content/ui/Look.h"
#include "content/ui/Wiring.h"
#include "game/economy/EnergyTimerController.h"
#include "game/screens/PayExit.h"
#include "game/screens/TopBarController.h"

namespace content::menus {

using namespace engine;
using namespace content::ui;

namespace {

constexpr float BarHeight = 88;
constexpr float PillHeight = 52;
constexpr float Gap = 16;
constexpr float EdgeMargin = 24;

// A rounded capsule along the bar, its right edge `right` units from the bar's right edge.
GameObject* MakePill(Engine& e, GameObject* bar, std::string name, float right, float width) {
    // Anchor and pivot are both the middle of the right edge, so `right` is a positive distance
    // leftwards and a wider capsule grows to the left without moving that edge.
    GameObject* pill =
        MakeRect(e, bar, std::move(name), {1, 0.5f}, {-right, 0}, {width, PillHeight}, {1, 0.5f});
    AddPicture(pill, {Palette::Night.r, Palette::Night.g, Palette::Night.b, 0.85f},
               ImageShape::RoundedRectangle, PillHeight * 0.5f);
    return pill;
}

// A balance: an icon on the left and the amount, right-aligned.
Text* MakeBalance(Engine& e, GameObject* bar, std::string pillName, std::string textName, float right,
                  float width, Vec4 color, bool coin) {
    GameObject* pill = MakePill(e, bar, std::move(pillName), right, width);
    if (coin)
        MakeCoinIcon(e, pill, {0, 0.5f}, {28, 0}, 30);
    else
        MakeDiamondIcon(e, pill, {0, 0.5f}, {28, 0}, 22);
    Text* amount = MakeLabel(e, pill, std::move(textName), "0", {1, 0.5f}, {-18, 0}, {width - 70, PillHeight},
                             TextSize::Body, color, TextAnchor::MiddleRight, true);
    return amount;
}

// The energy: a bar without a handle (the player cannot drag it), "3/5" over it and the time to the next
// point beside it; the whole capsule is the energy button.
struct EnergyParts {
    Button* Btn;
    Slider* Bar;
    Text* Count;
};

EnergyParts MakeEnergy(Engine& e, GameObject* bar, float right, float width) {
    GameObject* pill = MakePill(e, bar, "EnergyBtn", right, width);
    auto* button = pill->AddComponent<Button>();
    Image* face = pill->GetComponent<Image>();
    // AddPicture makes images that let presses through, so the capsule's face has to take them
    // again or the button would never be pressed.
    face->RaycastTarget = true;
    button->TargetGraphic = face;

    MakeBoltIcon(e, pill, {0, 0.5f}, {27, 0}, 32);

    const Vec2 barSize{170, 24};
    GameObject* track = MakeRect(e, pill, "Energy", {0, 0.5f}, {48, 0}, barSize, {0, 0.5f});
    AddPicture(track, Palette::Slate, ImageShape::RoundedRectangle, barSize.y * 0.5f);
    GameObject* fillArea = MakeFill(e, track, "Fill Area", 3, 3, 3, 3);
    GameObject* fill = MakeFill(e, fillArea, "Fill");
    // The fill lies 3 units inside the track on every side, so its radius is 3 less as well: 12
    // for the track, 9 for the fill, which keeps the two curves parallel.
    AddPicture(fill, Palette::Teal, ImageShape::RoundedRectangle, barSize.y * 0.5f - 3);
    auto* slider = track->AddComponent<Slider>();
    slider->FillRect = fill->GetComponent<RectTransform>();
    slider->WholeNumbers = true;
    slider->Interactable = false;
    Text* count = MakeLabel(e, track, "EnergyText", "", Center, {0, 0}, barSize, TextSize::Small,
                            Palette::Bone, TextAnchor::MiddleCenter, true);

    // The track ends at 48 + 170 = 218 and the "+" begins at 330 - 8 - 36 = 286, which leaves 68
    // units for this label of 58. Changing the capsule's width, the track or the "+" means
    // checking this gap again.
    Text* timer = MakeLabel(e, pill, "EnergyTimer", "", {0, 0.5f}, {222, 0}, {58, PillHeight},
                            TextSize::Small, Palette::Fog, TextAnchor::MiddleCenter, true);
    timer->Object()->AddComponent<game::EnergyTimerController>();

    // The "+" that says the capsule buys energy.
    GameObject* plus = MakeRect(e, pill, "Plus", {1, 0.5f}, {-8, 0}, {36, 36}, {1, 0.5f});
    AddPicture(plus, Palette::Teal, ImageShape::Circle);
    MakeLabel(e, plus, "Text", "+", Center, {0, 2}, {36, 36}, TextSize::Heading, Palette::Bone,
              TextAnchor::MiddleCenter, true);
    return {button, slider, count};
}

} // namespace

GameObject* BuildTopBar(Engine& engine, GameObject* canvas, const char* title, const char* titleWord) {
    Engine& e = engine;
    // The controller gets this popup as a finished object, while the store and energy popups are
    // given to it below as paths.
    GameObject* exitPopup = e.Instantiate(ExitPopupPath);

    GameObject* bar = e.CreateObject("TopBar", canvas);
    auto* rect = bar->AddComponent<RectTransform>();
    // The anchors span the parent's whole top edge, so a width of 0 in SizeDelta means exactly as
    // wide as the canvas; the pivot at the top makes the height hang down from that edge.
    rect->AnchorMin = {0, 1};
    rect->AnchorMax = {1, 1};
    rect->Pivot = {0.5f, 1};
    rect->AnchoredPosition = {0, 0};
    rect->SizeDelta = {0, BarHeight};
    AddPicture(bar, {Palette::Dusk.r, Palette::Dusk.g, Palette::Dusk.b, 0.92f});
    // A hairline of the accent along the bottom edge.
    GameObject* line = MakeRect(e, bar, "Edge", {0.5f, 0}, {0, 0}, {0, 2}, {0.5f, 0});
    // The line was made with a width of 0 at a single point; only these stretched anchors give it
    // the bar's width.
    auto* lineRect = line->GetComponent<RectTransform>();
    lineRect->AnchorMin = {0, 0};
    lineRect->AnchorMax = {1, 0};
    AddPicture(line, {Palette::Teal.r, Palette::Teal.g, Palette::Teal.b, 0.5f});

    const float storeWidth = 150, diamondWidth = 160, coinWidth = 180, energyWidth = 330;
    // `right` is the distance from the bar's right edge to the next item, so each item must add
    // its own width and the gap: 24 for the store, 190 for the diamonds, 366 for the coins, 562
    // for the energy.
    float right = EdgeMargin;
    Button* store = Say(MakeButton(e, bar, "StoreBtn", "Store", {1, 0.5f}, {-right, 0}, {storeWidth, 56},
                                   ButtonStyle::Primary),
                        "Store");
    right += storeWidth + Gap;
    Text* diamonds = MakeBalance(e, bar, "Diamonds", "DiamondText", right, diamondWidth, Palette::Ice, false);
    right += diamondWidth + Gap;
    Text* coins = MakeBalance(e, bar, "Coins", "CoinText", right, coinWidth, Palette::Amber, true);
    right += coinWidth + Gap;
    EnergyParts energy = MakeEnergy(e, bar, right, energyWidth);

    if (title) {
        // A scope's mark and the screen's name.
        GameObject* mark = MakeRect(e, bar, "Mark", {0, 0.5f}, {EdgeMargin + 23, 0}, {34, 34});
        AddPicture(mark, Palette::Teal, ImageShape::Ring)->RingThickness = 3;
        AddPicture(MakeRect(e, mark, "Dot", Center, {0, 0}, {8, 8}), Palette::Ruby, ImageShape::Circle);
        // A hair is 46 long over a ring 34 across, so it sticks out 6 units at each end; the 23 in
        // the mark's position is half a hair.
        for (Vec2 size : {Vec2{46, 2}, Vec2{2, 46}})
            AddPicture(MakeRect(e, mark, "Hair", Center, {0, 0}, size), WithAlpha(Palette::Teal, 0.8f));
        Text* name = MakeLabel(e, bar, "ScreenTitle", title, {0, 0.5f}, {EdgeMargin + 64, 0}, {280, PillHeight},
                               TextSize::Heading, Palette::Bone, TextAnchor::MiddleLeft, true);
        // With the pivot at the left, the name starts 24 + 64 = 88 units from the bar's edge,
        // whatever the label's width.
        name->Object()->GetComponent<RectTransform>()->Pivot = {0, 0.5f};
        if (titleWord) Say(name, titleWord);
    }

    auto* controller = bar->AddComponent<game::TopBarController>();
    controller->DiamondText = diamonds;
    controller->CoinText = coins;
    controller->Energy = energy.Bar;
    controller->EnergyText = energy.Count;
    controller->EnergyPopup = EnergyBuyPopupPath;
    controller->StorePopup = StorePopupPath;
    controller->Exitpopup = exitPopup;
    content::ui::Wire(store->OnClick, controller, &game::TopBarController::OpenStorePopup);
    content::ui::Wire(energy.Btn->OnClick, controller, &game::TopBarController::OpenEnergyBuyPopup);
    return bar;
}

} // namespace content::menus
