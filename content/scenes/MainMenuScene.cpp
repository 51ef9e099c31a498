/*
 * Lays out the main menu on one canvas and connects its buttons to a MainMenuController on that
 * same canvas. Skyline, title and top bar come first, then the controller, because each button is
 * bound to it as soon as it is made. A button passes through MakeButton, Say for its translated
 * word, and bind for its click.
 */
#include "content/scenes/MainMenuScene.h"

#include "content/menus/MenuLook.h"
#include "content/menus/MenuPopups.h"
#include "content/menus/TopBar.h"
#include "content/popups/EconomyPopups.h"
#include "content/popups/SettingsPopup.h"
#include "content/scenes/LaunchScenes.h"
#include "content/ui/Look.h"
#include "content/ui/Wiring.h"
#include "game/screens/MainMenu.h"

namespace content {

using namespace engine;
using namespace content::ui;
using menus::Say;

void BuildMainMenuScene(Engine& e) {
    BuildMenuCamera(e);
    GameObject* canvas = MakeCanvas(e);
    // The camera clears to the background's colour, so the screen needs no full-screen image of it (on
    // software GL every full-screen layer costs a frame a millisecond or more).
    BuildSkyline(e, canvas);
    // The title block is 220 high, so at 118 it spans 8 to 228 above the centre. The play button
    // below reaches up to -18, which leaves 26 units between them.
    BuildTitle(e, canvas, 118);
    menus::BuildTopBar(e, canvas);

    auto* menu = canvas->AddComponent<game::MainMenuController>();
    // Popups are given as paths, not as objects, so nothing of them is built with this scene.
    menu->SettingsPopup = SettingsPopupPath;
    menu->StorePopup = StorePopupPath;
    menu->Shoppanal = menus::ShopPanelPath;
    using Op = void (game::MainMenuController::*)();
    // Takes only controller methods without parameters or result. Say returns the button it was
    // given, which lets making, naming and binding nest in one expression.
    auto bind = [menu](Button* button, Op op) { content::ui::Wire(button->OnClick, menu, op); };

    bind(Say(MakeButton(e, canvas, "PlayBtn", "Play", Center, {0, -62}, {340, 88}, ButtonStyle::Primary,
                        TextSize::Title),
             "Play"),
         &game::MainMenuController::WeaponScreenBtnClicked);

    // Settings, the store and its packs in a row under play.
    const Vec2 row{210, 60};
    // The step is a button's width plus a gap of 20, so the three centres lie at -230, 0 and 230.
    // Widening `row` moves the outer buttons along with it.
    const float rowY = -176, step = row.x + 20;
    bind(Say(MakeButton(e, canvas, "SettingsBtn", "Settings", Center, {-step, rowY}, row,
                        ButtonStyle::Secondary),
             "Settings"),
         &game::MainMenuController::OpenSettingsPopup);
    bind(Say(MakeButton(e, canvas, "ShopBtn", "Diamonds", Center, {0, rowY}, row, ButtonStyle::Secondary),
             "Diamonds"),
         &game::MainMenuController::OpenStorePopup);
    bind(Say(MakeButton(e, canvas, "PacksBtn", "Packs", Center, {step, rowY}, row, ButtonStyle::Secondary),
             "Packs"),
         &game::MainMenuController::PackageBtn);

    // The social corner: each shows a web banner.
    const Vec2 small{170, 48};
    // Left edges follow from the button width and gap: 24, 24 + 182 = 206 and 24 + 364 = 388. The
    // third button ends at 558.
    const float margin = 24, gap = 12;
    bind(Say(MakeButton(e, canvas, "FacebookBtn", "Facebook", BottomLeft, {margin, margin}, small,
                        ButtonStyle::Ghost, TextSize::Small),
             "Facebook"),
         &game::MainMenuController::Facebook);
    bind(Say(MakeButton(e, canvas, "TwitterBtn", "Twitter", BottomLeft, {margin + small.x + gap, margin},
                        small, ButtonStyle::Ghost, TextSize::Small),
             "Twitter"),
         &game::MainMenuController::Twitter);
    bind(Say(MakeButton(e, canvas, "MoreGamesBtn", "More games", BottomLeft,
                        {margin + 2 * (small.x + gap), margin}, small, ButtonStyle::Ghost, TextSize::Small),
             "MoreGames"),
         &game::MainMenuController::MoreGame);
    // Anchored to the opposite corner, so the horizontal margin is negative to move inwards.
    bind(Say(MakeButton(e, canvas, "RateBtn", "Rate us", BottomRight, {-margin, margin}, small,
                        ButtonStyle::Ghost, TextSize::Small),
             "RateUs"),
         &game::MainMenuController::RateClick);

    // Hidden here; the screens further on show theirs.
    menu->BackBtn =
        Say(MakeButton(e, canvas, "BackBtn", "Back", TopLeft, {24, -16}, {140, 56}, ButtonStyle::Secondary),
            "Back")
            ->Object();
}

} // namespace content
