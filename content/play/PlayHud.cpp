/*
 * Builds the widget tree of the play screen on one canvas and returns pointers to the parts that
 * have to be reached later. BuildPlayHud makes the canvas, then hands the same PlayHud record to
 * one builder after another, and each fills in its own fields. Creation order is drawing order, so
 * moving a call changes what covers what. Parts that change during play get a component here
 * (CameraFrame, IconRow, VerticalSlider) with its references already set; no button is given an
 * action.
 */
#include "content/play/PlayHud.h"

#include "content/play/PlayTemplates.h"
#include "content/play/PlayWidgets.h"
#include "content/ui/Look.h"
#include "game/localisation/LanguageItem.h"

namespace content::play {

using namespace engine;
using namespace content::ui;

namespace {

// An image that only draws: presses go through it.
Image* AddPicture(GameObject* o, Vec4 color, ImageShape shape = ImageShape::Rectangle, float radius = 14) {
    Image* image = AddImage(o, color, shape, radius);
    image->RaycastTarget = false;
    return image;
}

// The label shows the active language's word `id` (the text given is the English word, shown until the
// language manager is there).
Text* Say(Text* label, const char* id) {
    // The label is returned so that a MakeLabel call can be wrapped in Say and its result still
    // stored.
    label->Object()->AddComponent<game::LanguageItem>()->Id = id;
    return label;
}
Button* Say(Button* button, const char* id) {
    // The label is found by the child name "Text" and used without a check, so the button must
    // have such a child with a Text on it, as MakeRoundButton gives it.
    Say(button->Object()->Find("Text")->GetComponent<Text>(), id);
    return button;
}

// A round button: a disc with a ring, its label (child "Text") in the middle.
Button* MakeRoundButton(Engine& e, GameObject* parent, std::string name, std::string label, Vec2 anchor,
                        Vec2 position, float diameter, Vec4 face, float fontSize) {
    GameObject* o = MakeRect(e, parent, std::move(name), anchor, position, {diameter, diameter});
    // The disc comes from AddImage, not AddPicture, because it is the part that has to receive the
    // press; the ring above it lets presses through.
    Image* disc = AddImage(o, face, ImageShape::Circle);
    auto* b = o->AddComponent<Button>();
    b->TargetGraphic = disc;
    GameObject* ring = MakeFill(e, o, "Ring", 6, 6, 6, 6);
    AddPicture(ring, WithAlpha(Palette::Bone, 0.55f), ImageShape::Ring)->RingThickness = 3;
    GameObject* text = MakeFill(e, o, "Text");
    AddText(text, std::move(label), fontSize, Palette::Bone, TextAnchor::MiddleCenter, true);
    return b;
}

// A coin mark: an amber disc with an inner ring, centred on `position` from the anchor.
void MakeCoinMark(Engine& e, GameObject* parent, Vec2 anchor, Vec2 position, float size) {
    // The Center pivot is what makes `position` the middle of the coin whatever its size, so coins
    // of 24 and 30 units line up in one column.
    GameObject* coin = MakeRect(e, parent, "Coin", anchor, position, {size, size}, Center);
    AddPicture(coin, Palette::Amber, ImageShape::Circle);
    // All measures scale with the coin: at size 30 the ring is inset by 5.4 on each side, which
    // leaves it 19.2 across, and its line is 2.7 thick.
    GameObject* ring = MakeFill(e, coin, "Ring", size * 0.18f, size * 0.18f, size * 0.18f, size * 0.18f);
    AddPicture(ring, {0.78f, 0.52f, 0.10f, 1}, ImageShape::Ring)->RingThickness = size * 0.09f;
}

// One line of the rewards box: its caption on the left, the amount (returned) and a coin on the right.
Text* MakeRewardRow(Engine& e, GameObject* box, std::string name, std::string caption, const char* word, float y,
                    float fontSize, bool emphasis) {
    // The caption's object name is built from `name` before the next call moves `name` away, so
    // these two calls must keep their order.
    Say(MakeLabel(e, box, name + "Caption", std::move(caption), TopLeft, {28, y}, {300, 44}, fontSize,
                  emphasis ? Palette::Bone : Palette::Fog, TextAnchor::MiddleLeft, emphasis),
        word);
    Text* amount = MakeLabel(e, box, std::move(name), "0", TopRight, {-68, y}, {200, 44}, fontSize,
                             Palette::Amber, TextAnchor::MiddleRight, true);
    // A row is 44 high with its top at y, so y - 22 is its middle line. The amount ends 68 units
    // from the box's right edge and the larger coin reaches from 55 to 25, which leaves 13 units
    // between them.
    MakeCoinMark(e, box, TopRight, {-40, y - 22}, emphasis ? 30 : 24);
    return amount;
}

// The card of an end panel: badge, title, the mission's message and the three ways on.
EndPanelParts MakeEndPanel(Engine& e, GameObject* canvas, std::string name, std::string title,
                           const char* titleWord, std::string badge, Vec4 accent, Vec2 size) {
    EndPanelParts parts;
    parts.Panel = MakeRect(e, canvas, std::move(name), Center, {0, 0}, size);
    AddImage(parts.Panel, WithAlpha(Palette::Dusk, 0.97f), ImageShape::RoundedRectangle, 24);
    // Measured from the top of the card, the badge takes 28 to 92, the title 100 to 152 and the
    // message 160 to 250. Both callers start their own box at 262, so a change to these heights
    // has to be carried over to them.
    GameObject* disc = MakeRect(e, parts.Panel, "Badge", Top, {0, -28}, {64, 64}, Top);
    AddPicture(disc, accent, ImageShape::Circle);
    MakeLabel(e, disc, "Glyph", std::move(badge), Center, {0, 0}, {64, 64}, TextSize::Heading, Palette::Bone,
              TextAnchor::MiddleCenter, true)
        ->RaycastTarget = false;
    Say(MakeLabel(e, parts.Panel, "Title", std::move(title), Top, {0, -100}, {size.x - 80, 52}, TextSize::Title,
                  accent, TextAnchor::MiddleCenter, true),
        titleWord);
    // Up to three lines of the mission's message.
    parts.Message = MakeLabel(e, parts.Panel, "Message", "", Top, {0, -160}, {size.x - 100, 90}, 22, Palette::Fog,
                              TextAnchor::MiddleCenter);
    // Neighbouring buttons stand w + gap = 216 apart, with the middle one on the card's centre
    // line. The row is 3 * 196 + 2 * 20 = 628 wide and fits the 720 of both cards; its top lies 96
    // above the card's bottom edge.
    const float y = 32, w = 196, h = 64, gap = 20;
    parts.RestartBtn = Say(MakeButton(e, parts.Panel, "RestartBtn", "Retry", Bottom, {-(w + gap), y}, {w, h},
                                      ButtonStyle::Primary, TextSize::Body),
                           "Retry");
    parts.MissionsBtn = Say(MakeButton(e, parts.Panel, "MissionsBtn", "Missions", Bottom, {0, y}, {w, h},
                                       ButtonStyle::Secondary, TextSize::Body),
                            "Missions");
    parts.WeaponsBtn = Say(MakeButton(e, parts.Panel, "WeaponsBtn", "Rifles", Bottom, {w + gap, y}, {w, h},
                                      ButtonStyle::Secondary, TextSize::Body),
                           "Rifles");
    return parts;
}

// The frame of the target camera's picture: a thin light border and a tag under it.
void BuildTargetFrame(Engine& e, GameObject* canvas, PlayHud& hud) {
    // The anchor and the zero size are only a starting value: CameraFrame overwrites both from its
    // camera's viewport once a Source is set.
    hud.TargetFrame = MakeRect(e, canvas, "TargetFrame", {0.86f, 0.86f}, {0, 0}, {0, 0});
    hud.TargetFrame->AddComponent<CameraFrame>();
    // CameraFrame looks this child up by the name "Border" and switches it on and off. The edges
    // and the tag hang below it so that they appear and vanish together, while the frame object
    // that carries the component stays active.
    GameObject* border = MakeFill(e, hud.TargetFrame, "Border");
    // Each edge stretched along its side, 3 units thick, inside the frame (which reaches 3 units past
    // the picture).
    struct Edge {
        const char* Name;
        Vec2 Min, Max, Size;
    };
    // Along its length an edge has anchors 0 and 1 and no size of its own, so it follows the
    // frame; across it both anchors coincide and the 3 units give the thickness.
    for (const Edge& edge : {Edge{"Top", {0, 1}, {1, 1}, {0, 3}}, Edge{"Bottom", {0, 0}, {1, 0}, {0, 3}},
                             Edge{"Left", {0, 0}, {0, 1}, {3, 0}}, Edge{"Right", {1, 0}, {1, 1}, {3, 0}}}) {
        GameObject* o = e.CreateObject(edge.Name, border);
        auto* r = o->AddComponent<RectTransform>();
        r->AnchorMin = edge.Min;
        r->AnchorMax = edge.Max;
        // Where the two anchors coincide, the pivot takes the same value, which makes the strip
        // grow inwards. "Top" has both y anchors at 1, so its pivot y is 1 and it covers the
        // uppermost 3 units; in x it stretches and the pivot stays at 0.5.
        r->Pivot = {edge.Min.x == edge.Max.x ? edge.Min.x : 0.5f, edge.Min.y == edge.Max.y ? edge.Min.y : 0.5f};
        r->AnchoredPosition = {0, 0};
        r->SizeDelta = edge.Size;
        AddPicture(o, WithAlpha(Palette::Bone, 0.9f));
    }
    // With its pivot at the bottom left, the tag covers -30 to -2 below the border, so a gap of 2
    // units remains under the frame.
    GameObject* tag = MakeRect(e, border, "Tag", BottomLeft, {0, -30}, {112, 28}, {0, 0});
    AddPicture(tag, Palette::Ruby, ImageShape::RoundedRectangle, 8);
    Say(MakeLabel(e, tag, "Text", "Target", Center, {0, 0}, {112, 28}, 16, Palette::Bone, TextAnchor::MiddleCenter,
                  true),
        "Target");
}

void BuildPlayControls(Engine& e, GameObject* canvas, PlayHud& hud) {
    // The fire button, the pause button, the tray and the clip icons share this parent, so one
    // SetActive shows or hides them all. The zoom slider is outside it and has to be switched
    // separately.
    hud.BulletBaseContainer = MakeFill(e, canvas, "BulletBaseContainer");
    hud.FireBtn = MakeRoundButton(e, hud.BulletBaseContainer, "FireBtn", "Fire", BottomRight, {-56, 56}, 176,
                                  WithAlpha(Palette::Ruby, 0.92f), 26);
    Say(hud.FireBtn, "Fire");
    // The pause button: a disc with the two bars of the pause sign.
    hud.PauseBtn = MakeRoundButton(e, hud.BulletBaseContainer, "PauseBtn", "", TopLeft, {24, -24}, 72,
                                   WithAlpha(Palette::Dusk, 0.88f), TextSize::Body);
    // The bars are 8 wide and centred at -8 and 8, which leaves a gap of one bar's width between
    // them. The button's own label stays empty and gets no language word.
    for (float x : {-8.0f, 8.0f})
        AddPicture(MakeRect(e, hud.PauseBtn->Object(), "Bar", Center, {x, 0}, {8, 28}, Center), Palette::Bone,
                   ImageShape::RoundedRectangle, 3);
    // The clip icons stand in a row to the left of the fire button, over a faint tray that fits them.
    GameObject* tray = MakeRect(e, hud.BulletBaseContainer, "ClipTray", BottomRight, {-246, 52}, {0, 72});
    // The tray is made before the icon holder so that the icons are drawn over it. Its width of 0
    // is a placeholder, as IconRow sets its place and size and shows it once there are icons.
    AddPicture(tray, WithAlpha(Palette::Night, 0.45f), ImageShape::RoundedRectangle, 16);
    tray->SetActive(false);
    // The holder must keep the tray's parent and anchor, because IconRow works out the tray's
    // position from the holder's. A full row of 15 icons, 16 wide with gaps of 6, takes 15 * 16 +
    // 14 * 6 = 324 of the 330 units.
    hud.BulletHolder = MakeRect(e, hud.BulletBaseContainer, "BulletHolder", BottomRight, {-258, 64}, {330, 48});
    auto* row = hud.BulletHolder->AddComponent<IconRow>();
    row->IconSize = ClipIconSize;
    row->Gap = 6;
    row->PerRow = 15;
    row->Backing = tray->GetComponent<RectTransform>();
    hud.BulletBaseContainer->SetActive(false);
}

void BuildZoomSlider(Engine& e, GameObject* canvas, PlayHud& hud) {
    const Vec2 size{96, 440};
    GameObject* o = MakeRect(e, canvas, "ZoomSlider", {0, 0.5f}, {64, -10}, size, {0, 0.5f});
    // The strip takes no presses from the UI: VerticalSlider reads the touches from the input
    // itself and tests them against this object's rectangle.
    AddPicture(o, WithAlpha(Palette::Dusk, 0.78f), ImageShape::RoundedRectangle, 44);
    Text* readout = MakeLabel(e, o, "Readout", "1.0x", Top, {0, -14}, {size.x, 30}, TextSize::Small,
                              Palette::Bone, TextAnchor::MiddleCenter, true);
    Say(MakeLabel(e, o, "Caption", "Zoom", Bottom, {0, 14}, {size.x - 8, 22}, 14, Palette::Fog), "Zoom");
    // The handle's travel ends a few units short of the readout above and the caption below, so that
    // neither is covered at either end of the range.
    const float handle = 52, readoutBottom = 14 + 30, captionTop = 14 + 22;
    // Half the handle is added because the insets bound the travel of its centre. The top inset is
    // 44 + 4 + 26 = 74 and the bottom one 36 + 4 + 26 = 66, which leaves 300 of the 440 units; at
    // the upper end the handle reaches to 48 below the top, 4 short of the readout.
    const float top = readoutBottom + 4 + handle / 2, bottom = captionTop + 4 + handle / 2;
    GameObject* track = MakeFill(e, o, "Background", size.x / 2 - 5, bottom, size.x / 2 - 5, top);
    AddPicture(track, Palette::Slate, ImageShape::RoundedRectangle, 5);
    // Track, fill area and handle area must share the same top and bottom insets, otherwise the
    // fill's end, the marks and the handle would disagree about one value. The side insets of 43
    // leave a bar 10 wide.
    GameObject* fillArea = MakeFill(e, o, "Fill Area", size.x / 2 - 5, bottom, size.x / 2 - 5, top);
    GameObject* fill = MakeFill(e, fillArea, "Fill");
    AddPicture(fill, Palette::Teal, ImageShape::RoundedRectangle, 5);
    // Range marks beside the track: one per whole step of magnification.
    for (int mark = 0; mark <= 9; ++mark) {
        // Ten marks cut the range of 1 to 5.5 into nine steps of 0.5. Mark 2 stands at 1 + 4.5 * 2
        // / 9 = 2, so the longer even marks fall on whole values and the shorter odd ones on
        // halves.
        const float t = static_cast<float>(mark) / 9;
        GameObject* tick = MakeRect(e, fillArea, "Mark", {0, t}, {-8, 0}, {mark % 2 == 0 ? 12.0f : 7.0f, 2},
                                    {1, 0.5f});
        AddPicture(tick, WithAlpha(Palette::Fog, 0.7f));
    }
    // This area is also the Track that turns a finger's height into a value, so its ends are the
    // ends of the range.
    GameObject* handleArea = MakeFill(e, o, "Handle Slide Area", 0, bottom, 0, top);
    GameObject* knob = MakeRect(e, handleArea, "Handle", {0.5f, 0}, {0, 0}, {handle, handle}, Center);
    AddPicture(knob, Palette::Bone, ImageShape::Circle);
    GameObject* inner = MakeFill(e, knob, "Ring", 9, 9, 9, 9);
    AddPicture(inner, Palette::Teal, ImageShape::Ring)->RingThickness = 4;

    auto* slider = o->AddComponent<Slider>();
    slider->MinValue = ZoomMin;
    slider->MaxValue = ZoomMax;
    slider->SetValueWithoutNotify(ZoomMin);
    auto* drive = o->AddComponent<VerticalSlider>();
    drive->Target = slider;
    drive->Track = handleArea->GetComponent<RectTransform>();
    drive->Fill = fill->GetComponent<RectTransform>();
    drive->Handle = knob->GetComponent<RectTransform>();
    drive->Readout = readout;
    // Needs the references set above. It puts handle, fill and readout in step with the starting
    // value at once, before any update has run: an empty fill, the handle at the bottom and
    // "1.0x".
    drive->Refresh();
    hud.ZoomSlider = slider;
    o->SetActive(false);
}

void BuildInfoPanel(Engine& e, GameObject* canvas, PlayHud& hud) {
    // Room for the longest briefings of the catalogue: five or six lines of description, a two-line goal.
    const Vec2 size{880, 580};
    GameObject* panel = hud.InfoPanel = MakeRect(e, canvas, "InfoPanel", Center, {0, 0}, size);
    AddImage(panel, WithAlpha(Palette::Dusk, 0.97f), ImageShape::RoundedRectangle, 24);
    // Leaves a margin of 40 on both sides, so the text column is 800 wide. A change of the card's
    // width carries through to every line below that uses it.
    const float inner = size.x - 80;
    Say(MakeLabel(e, panel, "Kicker", "Briefing", TopLeft, {40, -28}, {inner, 24}, TextSize::Small,
                  Palette::Teal, TextAnchor::MiddleLeft, true),
        "Briefing");
    // Name, description and goal start empty and get no language word, unlike the fixed captions
    // around them, because their text belongs to the mission and is set through the returned
    // pointers.
    hud.MissionName = MakeLabel(e, panel, "MissionName", "", TopLeft, {40, -56}, {inner, 56}, TextSize::Title,
                                Palette::Bone, TextAnchor::MiddleLeft, true);
    AddPicture(MakeRect(e, panel, "Divider", TopLeft, {40, -122}, {inner, 2}), WithAlpha(Palette::Teal, 0.6f));
    hud.Description = MakeLabel(e, panel, "Description", "", TopLeft, {40, -138}, {inner, 176}, 22,
                                Palette::Fog, TextAnchor::UpperLeft);
    GameObject* goalBox = MakeRect(e, panel, "GoalBox", TopLeft, {40, -328}, {inner, 100});
    AddPicture(goalBox, Palette::Slate, ImageShape::RoundedRectangle, 14);
    AddPicture(MakeRect(e, goalBox, "Stripe", {0, 0.5f}, {0, 0}, {8, 100}, {0, 0.5f}), Palette::Amber,
               ImageShape::RoundedRectangle, 4);
    Say(MakeLabel(e, goalBox, "GoalLabel", "Goal", TopLeft, {28, -8}, {200, 22}, 16, Palette::Amber,
                  TextAnchor::MiddleLeft, true),
        "Goal");
    hud.Goal = MakeLabel(e, goalBox, "Goal", "", TopLeft, {28, -32}, {inner - 56, 60}, 22, Palette::Bone,
                         TextAnchor::MiddleLeft, true);
    // The button reaches 110 above the card's bottom edge, that is 470 below its top, while the
    // goal box ends at 428. A taller description or goal has only these 42 units to grow into.
    hud.PlayBtn = MakeButton(e, panel, "PlayBtn", "Play", Bottom, {0, 30}, {320, 80}, ButtonStyle::Primary,
                             TextSize::Heading);
    // The button's own label is handed out as well, so that its caption can be reached without
    // another search by name.
    hud.PlayCaption = Say(hud.PlayBtn->Object()->Find("Text")->GetComponent<Text>(), "Play");
}

void BuildSucceedPanel(Engine& e, GameObject* canvas, PlayHud& hud) {
    const Vec2 size{720, 580};
    hud.Succeed = MakeEndPanel(e, canvas, "SucceedPanel", "Mission complete", "MissionComplete", "\u2713",
                               Palette::Teal, size);
    // The box ends 262 + 192 = 454 below the card's top, 30 above the buttons. Inside it the two
    // rows of 44 start at 12 and 58, the divider lies at 114, and the total takes 128 to 172.
    GameObject* box = MakeRect(e, hud.Succeed.Panel, "Rewards", Top, {0, -262}, {560, 192}, Top);
    AddPicture(box, Palette::Slate, ImageShape::RoundedRectangle, 16);
    hud.RewardText = MakeRewardRow(e, box, "RewardText", "Reward", "Reward", -12, TextSize::Body, false);
    hud.HeadShotRewardText =
        MakeRewardRow(e, box, "HeadShotRewardText", "Headshot", "HeadShot", -58, TextSize::Body, false);
    AddPicture(MakeRect(e, box, "Divider", Top, {0, -114}, {504, 2}, Top), WithAlpha(Palette::Fog, 0.35f));
    hud.TotalRewardText = MakeRewardRow(e, box, "TotalRewardText", "Total", "Total", -128, TextSize::Heading, true);
}

void BuildFailedPanel(Engine& e, GameObject* canvas, PlayHud& hud) {
    const Vec2 size{720, 490};
    hud.Failed = MakeEndPanel(e, canvas, "FailedPanel", "Mission failed", "MissionFailed", "\u2715", Palette::Ruby,
                              size);
    // This card is lower because it holds one box of 92 instead of the rewards: 262 + 92 = 354,
    // which leaves 40 units above the buttons.
    GameObject* box = MakeRect(e, hud.Failed.Panel, "Reason", Top, {0, -262}, {560, 92}, Top);
    AddPicture(box, WithAlpha(Palette::Ruby, 0.16f), ImageShape::RoundedRectangle, 16);
    AddPicture(MakeRect(e, box, "Stripe", {0, 0.5f}, {0, 0}, {8, 92}, {0, 0.5f}), Palette::Ruby,
               ImageShape::RoundedRectangle, 4);
    // Two lines of the longest reason of any language.
    hud.FailReasonText = MakeLabel(e, box, "FailReasonText", "", Center, {8, 0}, {504, 84}, 26, Palette::Ruby,
                                   TextAnchor::MiddleCenter, true);
}

} // namespace

PlayHud BuildPlayHud(Engine& e) {
    PlayHud hud;
    hud.Canvas = MakeCanvas(e, "PlayHud");
    // Drawn in this order, over every camera's picture (the scope's overlay is part of the scope
    // camera's own): the controls of play, then what covers play.
    BuildTargetFrame(e, hud.Canvas, hud);
    BuildPlayControls(e, hud.Canvas, hud);
    BuildZoomSlider(e, hud.Canvas, hud);
    hud.InfoButton = MakeRoundButton(e, hud.Canvas, "InfoButton", "i", TopRight, {-24, -24}, 72,
                                     WithAlpha(Palette::Dusk, 0.88f), TextSize::Title);
    hud.InfoButton->Object()->SetActive(false);
    // The pause button covers 24 to 96 from the left edge, so starting at 112 keeps the two apart
    // by 16 units if both are shown.
    hud.BackBtn = MakeButton(e, hud.Canvas, "BackBtn", "Back", TopLeft, {112, -24}, {140, 56},
                             ButtonStyle::Secondary);
    Say(hud.BackBtn, "Back");
    hud.BackBtn->Object()->SetActive(false);
    // Made after the controls and before the three cards, so it dims the former and not the
    // latter. It uses AddImage, so presses do not pass through it to the controls as they would
    // through an AddPicture.
    hud.Fade = MakeFill(e, hud.Canvas, "Fade");
    AddImage(hud.Fade, {0.02f, 0.03f, 0.05f, 0.55f});
    BuildInfoPanel(e, hud.Canvas, hud);
    BuildSucceedPanel(e, hud.Canvas, hud);
    BuildFailedPanel(e, hud.Canvas, hud);
    return hud;
}

} // namespace content::play
