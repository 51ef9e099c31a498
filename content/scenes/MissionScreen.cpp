/*
 * Builds the mission selection screen: a masked map area on the left, a details column on the
 * right, a hidden notice, and the top bar. Helpers create the widgets and return pointers to those
 * that change; BuildMissionScreen copies these into a MissionScreenController and then binds the
 * buttons to its methods. Creation order is also drawing order, so the map window comes first and
 * whatever must cover it follows. The start button's lock message works apart from the controller,
 * through LockHint, which watches the button's Interactable flag.
 */
#include "content/scenes/MissionScreen.h"

#include "content/maps/Maps.h"
#include "content/menus/TopBar.h"
#include "content/popups/EconomyPopups.h"
#include "content/scenes/LaunchScenes.h"
#include "content/ui/Look.h"
#include "content/ui/Wiring.h"
#include "engine/core/Log.h"
#include "game/localisation/LanguageItem.h"
#include "game/screens/MissionScreenController.h"

namespace content {

using namespace engine;
using namespace content::ui;
using game::MissionScreenController;

namespace {

Text* Say(Text* label, const char* word) {
    label->Object()->AddComponent<game::LanguageItem>()->Id = word;
    return label;
}
// Relies on the button having a child named "Text" with a Text component; there is no check for a
// missing one. Returns the button so that calls can be nested.
Button* Say(Button* button, const char* word) {
    Say(button->Object()->Find("Text")->GetComponent<Text>(), word);
    return button;
}

// Shows its object's first child while the watched button cannot be pressed (the start button's lock).
class LockHint : public Behaviour {
public:
    // Set right after the component is added; until then the update returns early.
    Ref<Button> Watched;
    void OnUpdate() override {
        // The hint is a child and not this object itself, so hiding it leaves the object that
        // carries this component active and still watching.
        GameObject* hint = Object()->Child(0);
        if (!hint || !Watched) return;
        const bool locked = !Watched->Interactable;
        // The state is polled every update, so SetActive is called only when it differs. When the
        // button becomes pressable, the hint disappears at the next update.
        if (hint->ActiveSelf() != locked) hint->SetActive(locked);
    }
};

// The handler captures a Ref and resolves it at each press, not a raw pointer. If the controller
// is gone by then, the press does nothing.
void Bind(Button* button, Ref<MissionScreenController> screen, void (MissionScreenController::*op)()) {
    content::ui::Wire(screen.Get(), button->OnClick, [screen, op] {
        if (MissionScreenController* s = screen.Get()) (s->*op)();
    });
}

// An arrow button of a pager.
Button* MakeArrow(Engine& e, GameObject* parent, std::string name, const char* glyph, Vec2 anchor, Vec2 at,
                  float size) {
    return MakeButton(e, parent, std::move(name), glyph, anchor, at, {size, size}, ButtonStyle::Secondary,
                      TextSize::Heading);
}

// A small stat tile: an icon, a caption and the value (returned).
Text* MakeStat(Engine& e, GameObject* parent, const char* name, const char* caption, const char* word,
               float x, Vec4 accent, const char* glyph, bool coin) {
    // The tile's object gets the suffix "Tile" because the plain name belongs to the value label
    // inside it. The tiles differ only in `x`; their height on the card is fixed here.
    GameObject* tile = MakeRect(e, parent, std::string(name) + "Tile", TopLeft, {x, -372}, {152, 60});
    AddImage(tile, Palette::Slate, ImageShape::RoundedRectangle, 12)->RaycastTarget = false;
    GameObject* icon = MakeRect(e, tile, "Icon", {0, 0.5f}, {24, 0}, {30, 30}, Center);
    AddImage(icon, accent, ImageShape::Circle)->RaycastTarget = false;
    // A coin is drawn from shapes: an inner ring inset by 6 on each side, so 18 across within the
    // 30 unit disc. In this case `glyph` is not used, and the caller passes an empty one.
    if (coin) {
        GameObject* rim = MakeFill(e, icon, "Rim", 6, 6, 6, 6);
        AddImage(rim, {0.78f, 0.52f, 0.10f, 1}, ImageShape::Ring)->RingThickness = 2.5f;
    } else {
        MakeLabel(e, icon, "Glyph", glyph, Center, {0, 0}, {30, 30}, 20, Palette::Night);
    }
    Say(MakeLabel(e, tile, "Caption", caption, TopLeft, {46, -6}, {100, 20}, 14, Palette::Fog,
                  TextAnchor::MiddleLeft),
        word);
    // The "0" is only a starting text. The returned label is what the controller receives, while
    // the caption stays out of its hands.
    return MakeLabel(e, tile, name, "0", BottomLeft, {46, 6}, {100, 30}, TextSize::Body, accent,
                     TextAnchor::MiddleLeft, true);
}

// Carries the widgets from BuildDetails to the controller. The pointers do not own anything; the
// objects belong to the scene.
struct Details {
    GameObject* Root = nullptr;
    Button *LevelBack = nullptr, *LevelNext = nullptr, *StartBtn = nullptr, *DamageBtn = nullptr;
    Text *Header = nullptr, *Number = nullptr, *Description = nullptr, *Energy = nullptr, *Reward = nullptr,
         *Completed = nullptr;
};

// The right-hand column: it also covers the maps that slide in from the right.
Details BuildDetails(Engine& e, GameObject* canvas) {
    Details d;
    // Pinned to the bottom right corner and 636 high, the column leaves 84 of the 720 units of
    // height free above it for the top bar.
    d.Root = MakeRect(e, canvas, "MissionDetail", BottomRight, {0, 0}, {400, 636}, BottomRight);
    AddImage(d.Root, Palette::Night);
    GameObject* card = MakeRect(e, d.Root, "Card", TopLeft, {10, -20}, {370, 596});
    AddImage(card, Palette::Dusk, ImageShape::RoundedRectangle, 22);
    // The card is 370 wide: 20 on the left, 330 of content and 20 on the right. The rows below are
    // placed by these two values, so they must change together with the card's width.
    const float inner = 330, left = 20;

    // The mission pager.
    d.LevelBack = MakeArrow(e, card, "LevelBack", "\u2039", TopLeft, {left, -18}, 48);
    d.LevelNext = MakeArrow(e, card, "LevelNext", "\u203A", TopRight, {-left, -18}, 48);
    Say(MakeLabel(e, card, "MissionCaption", "Mission", Top, {0, -16}, {200, 22}, TextSize::Small,
                  Palette::Teal, TextAnchor::MiddleCenter, true),
        "Mission");
    d.Number = MakeLabel(e, card, "LevelNumberText", "1/3", Top, {0, -38}, {200, 30}, TextSize::Body,
                         Palette::Bone, TextAnchor::MiddleCenter, true);

    // Header and description start empty, and the number's "1/3" is a sample; the controller holds
    // these labels for the real texts.
    d.Header = MakeLabel(e, card, "LevelHeader", "", TopLeft, {left, -78}, {inner, 70}, 28, Palette::Bone,
                         TextAnchor::MiddleLeft, true);
    GameObject* done = MakeRect(e, card, "CompletedText", TopLeft, {left, -150}, {170, 28});
    AddImage(done, WithAlpha(Palette::Teal, 0.22f), ImageShape::RoundedRectangle, 14)->RaycastTarget = false;
    // The controller is given this inner label, not the tinted pill around it, although the pill's
    // object is the one named "CompletedText".
    d.Completed = AddText(done, "Completed", 15, Palette::Teal, TextAnchor::MiddleCenter, true);
    d.Completed->Object()->AddComponent<game::LanguageItem>()->Id = "Completed";
    MakeLabel(e, done, "Check", "\u2713", {0, 0.5f}, {16, 0}, {20, 28}, 16, Palette::Teal,
              TextAnchor::MiddleCenter, true);
    AddImage(MakeRect(e, card, "Divider", TopLeft, {left, -186}, {inner, 2}), WithAlpha(Palette::Teal, 0.5f))
        ->RaycastTarget = false;
    // Ends at 196 + 168 = 364 below the card's top, 8 above the stat tiles at 372. Text is aligned
    // to the top so that short descriptions stay under the divider.
    d.Description = MakeLabel(e, card, "MissionDescription", "", TopLeft, {left, -196}, {inner, 168}, 16,
                              Palette::Fog, TextAnchor::UpperLeft);

    d.Energy = MakeStat(e, card, "EnergyConsumeText", "Energy cost", "EnergyCost", left, Palette::Teal,
                        "\u26A1", false);
    // The second tile starts at 20 + 178 = 198 and ends at 350, flush with the content's right
    // edge; the gap between the tiles is 26.
    d.Reward = MakeStat(e, card, "RewardCoinText", "Reward", "Reward", left + 178, Palette::Amber, "", true);

    d.DamageBtn = MakeButton(e, card, "DamageRecommendedBtn", "Rifle too weak!", TopLeft, {left, -444},
                             {inner, 44}, ButtonStyle::Danger, TextSize::Small);
    Say(d.DamageBtn, "WeakRifle");
    MakeLabel(e, d.DamageBtn->Object(), "Sign", "\u26A0", {0, 0.5f}, {26, 0}, {30, 40}, 22, Palette::Bone,
              TextAnchor::MiddleCenter);

    d.StartBtn = MakeButton(e, card, "StartBtn", "Start", Bottom, {0, 20}, {inner, 64}, ButtonStyle::Primary,
                            TextSize::Heading);
    Say(d.StartBtn, "Start");
    GameObject* lock = MakeRect(e, card, "Lock", Bottom, {0, 88}, {inner, 22});
    // LockHint toggles child 0 of this object, so the label made next must remain its first child.
    // Anything added before it would be switched in its place.
    lock->AddComponent<LockHint>()->Watched = d.StartBtn;
    Say(MakeLabel(e, lock, "LockedText", "Win the previous mission to unlock this one", Center, {0, 0},
                  {inner, 22}, 14, Palette::Amber, TextAnchor::MiddleCenter),
        "Locked");
    return d;
}

// Over the top of the map, below the city bar: the mission last entered could not be loaded. It takes no
// touches, so the map under it stays usable.
GameObject* BuildRefusedNotice(Engine& e, GameObject* canvas) {
    // Being 40 narrower than the map's card and starting 20 from its left, the notice has equal
    // margins. Its vertical position subtracts the city bar's 72, a gap of 16 and its own height,
    // so its top edge lies 88 below the card's top. A change to the bar's height must be repeated
    // here.
    const float width = maps::CardWidth - 40, height = 76;
    GameObject* notice =
        MakeRect(e, canvas, "MissionRefusedNotice", BottomLeft,
                 {maps::CardLeft + 20, maps::CardBottom + maps::CardHeight - 72 - 16 - height},
                 {width, height}, BottomLeft);
    AddImage(notice, WithAlpha(Palette::Dusk, 0.95f), ImageShape::RoundedRectangle, 16)->RaycastTarget =
        false;
    AddImage(MakeRect(e, notice, "Accent", {0, 0.5f}, {4, 0}, {8, height - 20}), Palette::Ruby,
             ImageShape::RoundedRectangle, 4)
        ->RaycastTarget = false;
    GameObject* badge = MakeRect(e, notice, "Badge", {0, 0.5f}, {40, 0}, {44, 44}, Center);
    AddImage(badge, Palette::Ruby, ImageShape::Circle)->RaycastTarget = false;
    MakeLabel(e, badge, "Sign", "!", Center, {0, 0}, {44, 44}, TextSize::Heading, Palette::Bone,
              TextAnchor::MiddleCenter, true)
        ->RaycastTarget = false;
    // The text starts at 78, past the badge, and is `width` - 96 wide, so it ends 18 before the
    // notice's right edge.
    Text* message =
        MakeLabel(e, notice, "MissionRefusedText",
                  "The mission could not be loaded. Your energy has been given back.", {0, 0.5f}, {78, 0},
                  {width - 96, height - 12}, TextSize::Small, Palette::Bone, TextAnchor::MiddleLeft);
    message->RaycastTarget = false;
    // Makes the 78 above the text's left edge, centred vertically.
    message->Object()->GetComponent<RectTransform>()->Pivot = {0, 0.5f};
    Say(message, "MissionNotLoaded");
    // Hidden last, once it is complete. The controller gets the object as MissionRefusedNotice.
    notice->SetActive(false);
    return notice;
}

} // namespace

void BuildMissionScreen(Engine& e) {
    BuildMenuCamera(e);
    GameObject* canvas = MakeCanvas(e);
    canvas->Tag = game::MainCanvasTag;
    // The camera clears to the background colour: no full-screen image to blend over it.
    // The maps slide through a window the size of a map's card: what slides past it is not drawn, nor
    // does it take touches. The layer the maps are made in keeps the screen's bottom-left corner.
    GameObject* window = MakeRect(e, canvas, "MapWindow", BottomLeft, {maps::CardLeft, maps::CardBottom},
                                  {maps::CardWidth, maps::CardHeight}, BottomLeft);
    window->AddComponent<RectMask>();
    // The negative offset cancels the window's own position. A map placed at (CardLeft,
    // CardBottom) within the layer therefore lands exactly on the window's corner, and map code
    // can work in coordinates of the 1280 by 720 screen.
    GameObject* mapLayer =
        MakeRect(e, window, "MapLayer", BottomLeft, {-maps::CardLeft, -maps::CardBottom}, {1280, 720}, BottomLeft);

    // Over the map: the way back and the city pager.
    GameObject* strip =
        MakeRect(e, canvas, "CityBar", BottomLeft, {maps::CardLeft, maps::CardBottom + maps::CardHeight - 72},
                 {maps::CardWidth, 72}, BottomLeft);
    AddImage(strip, WithAlpha(Palette::Night, 0.72f), ImageShape::RoundedRectangle, 22);
    Button* back =
        Say(MakeButton(e, strip, "BackBtn", "Back", {0, 0.5f}, {14, 0}, {130, 50}, ButtonStyle::Secondary),
            "Back");
    back->Object()->GetComponent<RectTransform>()->Pivot = {0, 0.5f};
    // The arrows' centres are 190 from the middle and their inner edges 165. The city label is 320
    // wide and reaches 160, so 5 units remain on each side.
    Button* cityBack = MakeArrow(e, strip, "CityBack", "\u2039", Center, {-190, 0}, 50);
    Button* cityNext = MakeArrow(e, strip, "CityNext", "\u203A", Center, {190, 0}, 50);
    Text* city = MakeLabel(e, strip, "CitySelect", "", Center, {0, 0}, {320, 56}, TextSize::Heading,
                           Palette::Bone, TextAnchor::MiddleCenter, true);

    // Made after the map window and the city bar so that the column is drawn over them; the notice
    // and the top bar follow for the same reason.
    Details d = BuildDetails(e, canvas);
    GameObject* refused = BuildRefusedNotice(e, canvas);
    menus::BuildTopBar(e, canvas, "Missions", "Missions");

    GameObject* screenObject = e.CreateObject("MissionScreenController");
    // The controller lives on an object of its own and is added once the widgets exist. Its fields
    // are filled one by one below, so a new widget needs both a field in Details and a line here.
    auto* screen = screenObject->AddComponent<MissionScreenController>();
    screen->CityBack = cityBack;
    screen->CityNext = cityNext;
    screen->LevelBack = d.LevelBack;
    screen->LevelNext = d.LevelNext;
    screen->StartBtn = d.StartBtn;
    screen->DamageRecommendedBtn = d.DamageBtn;
    screen->CitySelect = city;
    screen->LevelHeader = d.Header;
    screen->LevelNumberText = d.Number;
    screen->MissionDescription = d.Description;
    screen->EnergyConsumeText = d.Energy;
    screen->RewardCoinText = d.Reward;
    screen->CompletedText = d.Completed;
    screen->MapLayer = mapLayer;
    // The popups are passed as templates looked up by path, unlike the labels and buttons, which
    // are live objects of this scene.
    screen->EnergyBuyPopup = Template(EnergyBuyPopupPath);
    screen->DamageAlertPopup = Template(DamageAlertPopupPath);
    screen->MissionDetail = d.Root;
    screen->MissionRefusedNotice = refused;

    // One Ref serves all the handlers; each lambda keeps its own copy of it.
    const Ref<MissionScreenController> ref(screen);
    Bind(cityBack, ref, &MissionScreenController::PreviousCity);
    Bind(cityNext, ref, &MissionScreenController::NextCity);
    Bind(d.LevelBack, ref, &MissionScreenController::PreviousMission);
    Bind(d.LevelNext, ref, &MissionScreenController::NextMission);
    Bind(d.StartBtn, ref, &MissionScreenController::StartGame);
    Bind(d.DamageBtn, ref, &MissionScreenController::DamageRecommendedBtnClicked);
    Bind(back, ref, &MissionScreenController::BackClicked);
}

} // namespace content
