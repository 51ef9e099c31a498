/*
 * Builds the armory screen: a lit 3D stage for the rifle model, and over it a canvas with the stat
 * panel, the upgrade panel, the rifle list and the bottom buttons. The panel builders create their
 * widgets and hand back plain pointers; BuildWeaponScreen then creates the screen controller,
 * fills in its links to the panels and theirs to it, and wires the clicks last. Two small
 * behaviours write the texts that follow the armory's state, once at start and again on the
 * controllers' change signals. Click handlers hold Refs and look them up when they run. The rifle
 * names come from CatalogueRifleNames, for the rows as for the registered templates.
 */
#include "content/scenes/WeaponScreen.h"

#include "content/menus/TopBar.h"
#include "content/popups/EconomyPopups.h"
#include "content/popups/SettingsPopup.h"
#include "content/rifles/Rifles.h"
#include "content/scenes/PlayScene.h"
#include "content/ui/Look.h"
#include "content/ui/Wiring.h"
#include "engine/core/Log.h"
#include "engine/render/Render.h"
#include "game/armory/ArmoryRules.h"
#include "game/armory/DamageAlertPopupScript.h"
#include "game/armory/UpgradeMenuControler.h"
#include "game/armory/WeaponListController.h"
#include "game/armory/WeaponStatHudController.h"
#include "game/armory/WeaponsScreenController.h"
#include "game/flow/ObjectNames.h"
#include "game/flow/Tags.h"
#include "game/localisation/LanguageItem.h"
#include "game/screens/Launch.h"

#include <cmath>
#include <string>

namespace content {

using namespace engine;
using namespace content::ui;
using game::Enums::Upgrade;

namespace {

// The model stands this much larger than life, so that the camera's poses (a rest 1000 units before
// it, part views 200 units off) frame it.
constexpr float ModelScale = 460;
// The model's grip is its pivot: the stage holds it left of the middle so the rifle's length is
// centred, barrel to the right, its right side to the camera.
constexpr Vec3 HolderPosition{-90, 20, 0};
// The play scene holds its rifle models unturned, barrel into the view along z; a quarter turn
// about y lays that length across the screen instead.
constexpr Vec3 HolderAngles{0, 90, 0};
// Shared by the wall's lower edge, the floor and the plinth's foot, so the three meet without a
// gap when it is changed.
constexpr float FloorY = -190;
// Over the screen and its top bar.
constexpr int PopupSortOrder = 100;

// Ties a label to a language entry. The English text given to MakeLabel stays as the starting
// text, and the label is returned so that the call can wrap the one that makes it.
Text* Say(Text* label, const char* id) {
    label->Object()->AddComponent<game::LanguageItem>()->Id = id;
    return label;
}
// The caption is looked up as the button's child "Text" and used without a check, so the button
// must have such a child with a Text component.
Button* Say(Button* button, const char* id) {
    Say(button->Object()->Find("Text")->GetComponent<Text>(), id);
    return button;
}
// For decoration: with RaycastTarget off, the picture does not take pointer hits meant for the
// button or panel it lies on. Graphics that must be hit, such as a button's face, are made with
// AddImage directly.
Image* AddPicture(GameObject* o, Vec4 color, ImageShape shape = ImageShape::Rectangle, float radius = 14) {
    Image* image = AddImage(o, color, shape, radius);
    image->RaycastTarget = false;
    return image;
}

// The handler keeps a Ref and resolves it at the click, so a click that comes after the target is
// gone does nothing instead of calling through a dead pointer.
template <class T>
void Bind(Button* button, Ref<T> target, void (T::*op)()) {
    content::ui::Wire(target.Get(), button->OnClick, [target, op] {
        if (T* t = target.Get()) (t->*op)();
    });
}

// ---- the stage -------------------------------------------------------------------------------------

std::shared_ptr<Material> Unlit(Vec4 color) {
    auto m = std::make_shared<Material>();
    m->Color = color;
    m->Lit = false;
    return m;
}
// Leaves the material's Lit flag at its default, where Unlit clears it.
std::shared_ptr<Material> Lit(Vec4 color) {
    auto m = std::make_shared<Material>();
    m->Color = color;
    return m;
}

// A wall far behind the stage, dark at the top and lighter towards the floor line.
std::shared_ptr<Mesh> BackdropMesh() {
    auto m = std::make_shared<Mesh>();
    // w is half the width. z equals the floor's farZ and bottom is FloorY, so wall and floor share
    // one edge; move one and the other must follow.
    const float w = 3400, top = 1500, bottom = FloorY, z = 1400;
    const Vec4 high{0.047f, 0.062f, 0.086f, 1}, low{0.145f, 0.184f, 0.235f, 1};
    m->Positions = {{-w, bottom, z}, {w, bottom, z}, {w, top, z}, {-w, top, z}};
    // Bottom left, bottom right, top right, top left; the colours below follow the same order, low
    // twice and then high twice.
    m->Colors = {low, low, high, high};
    m->Normals.assign(4, Vec3(0, 0, -1));
    m->UVs.assign(4, Vec2(0, 0));
    // Both triangles run clockwise as the camera sees them, looking along +z, which agrees with
    // the normals pointing back at it.
    m->Indices = {0, 3, 2, 0, 2, 1};
    return m;
}

// The floor: from the camera's feet to the wall, darkest far off.
std::shared_ptr<Mesh> FloorMesh() {
    auto m = std::make_shared<Mesh>();
    const float w = 3400, nearZ = -1100, farZ = 1400;
    // The near edge has the darker colour, and the floor brightens towards the wall, whose foot is
    // a little lighter still.
    const Vec4 nearC{0.090f, 0.110f, 0.141f, 1}, farC{0.125f, 0.157f, 0.200f, 1};
    m->Positions = {{-w, FloorY, nearZ}, {w, FloorY, nearZ}, {w, FloorY, farZ}, {-w, FloorY, farZ}};
    m->Colors = {nearC, nearC, farC, farC};
    m->Normals.assign(4, Vec3(0, 1, 0));
    m->UVs.assign(4, Vec2(0, 0));
    // Clockwise seen from above, to match the upward normals.
    m->Indices = {0, 3, 2, 0, 2, 1};
    return m;
}

// A low round plinth of radius r and height h, standing on the floor.
std::shared_ptr<Mesh> PlinthMesh(float r, float h, Vec4 side, Vec4 top) {
    // The mesh is a side wall of 65 vertex pairs (0 to 129), then the centre of the top (130) and
    // its rim (131 to 195). There is no bottom face, as that side lies on the floor.
    auto m = std::make_shared<Mesh>();
    const int n = 64;
    const float y0 = FloorY, y1 = FloorY + h;
    // Runs to n inclusive: the last pair repeats the first angle, so the final quad can use pair i
    // + 1 without wrapping round. For i = 63 it reaches vertices 128 and 129, which exist because
    // of this extra step.
    for (int i = 0; i <= n; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / n;
        const Vec3 d{std::cos(a), 0, std::sin(a)};
        m->Positions.push_back({d.x * r, y0, d.z * r});
        m->Positions.push_back({d.x * r, y1, d.z * r});
        m->Normals.push_back(d);
        m->Normals.push_back(d);
        m->Colors.push_back(side);
        m->Colors.push_back(side);
    }
    for (int i = 0; i < n; ++i) {
        // Each step pushed a bottom vertex and then a top one, so the even index b is the bottom
        // of pair i, b + 1 its top, and b + 2 and b + 3 are the next pair. The triangles are
        // clockwise seen from outside.
        const auto b = static_cast<std::uint32_t>(2 * i);
        m->Indices.insert(m->Indices.end(), {b, b + 1, b + 3, b, b + 3, b + 2});
    }
    // Taken before the centre is pushed, so it is that vertex's own index; the rim then starts at
    // centre + 1.
    const auto centre = static_cast<std::uint32_t>(m->Positions.size());
    m->Positions.push_back({0, y1, 0});
    m->Normals.push_back({0, 1, 0});
    m->Colors.push_back(top);
    // The rim gets vertices of its own at the side's upper positions, because these need an upward
    // normal and the top colour. Sharing the side's vertices would smear light and colour across
    // the edge.
    for (int i = 0; i <= n; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / n;
        m->Positions.push_back({std::cos(a) * r, y1, std::sin(a) * r});
        m->Normals.push_back({0, 1, 0});
        m->Colors.push_back(top);
    }
    for (int i = 0; i < n; ++i) {
        const auto a = centre + 1 + static_cast<std::uint32_t>(i);
        // The later angle comes before the earlier one, which makes the fan clockwise from above;
        // a + 1 is valid for the last slice thanks to the repeated rim vertex.
        m->Indices.insert(m->Indices.end(), {centre, a + 1, a});
    }
    // Sized from the finished position list, so it has to stay after the last vertex is added.
    m->UVs.assign(m->Positions.size(), Vec2(0, 0));
    return m;
}

// Sets no transform on the new object, so a mesh is placed by its own coordinates relative to the
// parent. The floor height is already part of them.
void AddMesh(Engine& e, GameObject* parent, const char* name, std::shared_ptr<Mesh> mesh,
             std::shared_ptr<Material> material) {
    GameObject* o = e.CreateObject(name, parent);
    auto* r = o->AddComponent<MeshRenderer>();
    r->MeshData = std::move(mesh);
    r->MaterialData = std::move(material);
}

// The two stage objects the screen controller needs later. The pointers are borrowed from the
// engine, which created the objects.
struct Stage {
    GameObject* Camera = nullptr;
    GameObject* Holder = nullptr;
};

Stage BuildStage(Engine& e) {
    Stage s;
    s.Camera = e.CreateObject("Main Camera");
    s.Camera->Tag = game::MainCameraTag;
    // Starts at the controller's own rest pose, so the first frame already shows the view that the
    // controller treats as home.
    s.Camera->SetPosition(game::WeaponsScreenController::RestPosition);
    auto* cam = s.Camera->AddComponent<engine::Camera>();
    cam->Background = Palette::Night;
    cam->FieldOfView = 55;
    cam->NearClip = 5;
    // From a rest about 1000 units before the rifle, the wall at z = 1400 is some 2400 units deep,
    // well inside this. Moving the wall back means checking this limit.
    cam->FarClip = 4000;

    // A key light from above the camera's left shoulder; a cool ambient for the shadowed side.
    GameObject* key = e.CreateObject("KeyLight");
    key->SetEulerAngles({38, 28, 0});
    auto* light = key->AddComponent<DirectionalLight>();
    light->Color = {1.0f, 0.95f, 0.88f};
    light->Intensity = 0.95f;
    RenderSettings& world = WorldRenderSettings();
    world.AmbientColor = {0.42f, 0.45f, 0.52f};
    // The play scene turns fog on in these same settings, ending at 420 units. Left on here, it
    // would swallow a stage that is seen from about 1000 units away, so it is switched off
    // explicitly.
    world.Fog = false;

    GameObject* stage = e.CreateObject("Stage");
    // The holder's x is the grip, not the middle of the rifle. Going 0.17 model units along the
    // barrel gives -90 + 0.17 * 460 = -11.8, so the plinth stands under the rifle's body. The wall
    // and floor shift with it.
    stage->SetPosition({HolderPosition.x + 0.17f * ModelScale, 0, 0});
    AddMesh(e, stage, "Backdrop", BackdropMesh(), Unlit({1, 1, 1, 1}));
    AddMesh(e, stage, "Floor", FloorMesh(), Unlit({1, 1, 1, 1}));
    AddMesh(e, stage, "Plinth", PlinthMesh(360, 26, {0.20f, 0.24f, 0.30f, 1}, {0.26f, 0.31f, 0.38f, 1}), Lit({1, 1, 1, 1}));
    // Six units wider than the plinth but only 6 high against 26, so it shows as a thin teal band
    // round the foot. Being unlit, it keeps its colour on the shadowed side.
    AddMesh(e, stage, "PlinthRim",
            PlinthMesh(366, 6, WithAlpha(Palette::Teal, 1), WithAlpha(Palette::TealDark, 1)), Unlit({1, 1, 1, 1}));

    s.Holder = e.CreateObject(game::ObjectNames::WeaponHolder);
    s.Holder->SetPosition(HolderPosition);
    s.Holder->SetEulerAngles(HolderAngles);
    // The scale sits on the holder, so models parented to it are enlarged without being changed
    // themselves: a rifle 1.5 units long spans 690.
    s.Holder->SetLocalScale(Vec3(ModelScale));
    return s;
}

// ---- the stat panel ----------------------------------------------------------------------------------

// A read-only slider: a slim track, the "Fill Area" of BarLength units holding the upgrade bar
// ("Upgrade", drawn first, behind) and the fill.
Slider* MakeStatSlider(Engine& e, GameObject* parent, std::string name, Vec2 position, float maxValue) {
    // The size comes from the stat controller's constants, so the bars built here and that class
    // work from the same full length.
    const float L = game::WeaponStatHudController::BarLength, H = game::WeaponStatHudController::BarHeight;
    GameObject* o = MakeRect(e, parent, std::move(name), {0, 0}, position, {L, H + 6}, {0, 0});
    GameObject* track = MakeRect(e, o, "Background", {0, 0.5f}, {0, 0}, {L, H}, {0, 0.5f});
    AddPicture(track, Palette::Slate, ImageShape::RoundedRectangle, H / 2);
    GameObject* area = MakeRect(e, o, "Fill Area", {0, 0.5f}, {0, 0}, {L, H}, {0, 0.5f});
    // Starts with no width, so no amber shows behind the fill until the bar is widened.
    GameObject* upgrade = MakeRect(e, area, "Upgrade", {0, 0.5f}, {0, 0}, {0, H}, {0, 0.5f});
    AddPicture(upgrade, Palette::Amber, ImageShape::RoundedRectangle, H / 2);
    GameObject* fill = MakeFill(e, area, "Fill");
    AddPicture(fill, Palette::Teal, ImageShape::RoundedRectangle, H / 2);
    auto* s = o->AddComponent<Slider>();
    s->FillRect = fill->GetComponent<RectTransform>();
    // Display only: the player must not be able to drag a rifle's stats.
    s->Interactable = false;
    s->MinValue = 0;
    s->MaxValue = maxValue;
    return s;
}

game::WeaponStatHudController* BuildStatPanel(Engine& e, GameObject* canvas) {
    const float width = 340, rowH = 62, top = 64;
    // Header, six rows and a margin: 64 + 6 * 62 + 14 = 450 units high. The top and rowH values
    // also place the rows below.
    GameObject* panel = MakeRect(e, canvas, "StatPanel", TopLeft, {24, -100}, {width, top + 6 * rowH + 14});
    AddPicture(panel, WithAlpha(Palette::Dusk, 0.92f), ImageShape::RoundedRectangle, 20);
    auto* hud = panel->AddComponent<game::WeaponStatHudController>();
    hud->Name = MakeLabel(e, panel, "Name", "", TopLeft, {20, -12}, {width - 40, 42}, TextSize::Heading,
                          Palette::Bone, TextAnchor::MiddleLeft, true);
    // One line of the panel. Field points at the controller's own reference, so the loop can
    // create a slider and store it in the right place without a case for each stat.
    struct Row {
        const char* Object;
        const char* SliderName;
        const char* Word;
        const char* English;
        Ref<engine::Slider>* Field;
    };
    // The order must match WeaponStatRanges: the loop pairs row i with range i by position and
    // never compares names. Swapping two rows here alone would give both sliders the wrong
    // maximum.
    const Row rows[] = {
        {"DamageStat", "DamageSlider", "Damage", "Damage", &hud->DamageSlider},
        {"RangeStat", "RangeSlider", "Range", "Range", &hud->RangeSlider},
        {"StabilityStat", "StabilitySlider", "Stability", "Stability", &hud->StabilitySlider},
        {"MaxZoomStat", "MaxZoomSlider", "Zoom", "Zoom", &hud->MaxZoomSlider},
        {"ClipSizeStat", "ClipSizeSlider", "ClipSize", "Clip size", &hud->ClipSizeSlider},
        {"ReloadStat", "ReloadSlider", "ReloadTime", "Reload time", &hud->ReloadSlider},
    };
    for (int i = 0; i < 6; ++i) {
        const Row& r = rows[i];
        GameObject* row = MakeRect(e, panel, r.Object, TopLeft, {20, -top - rowH * static_cast<float>(i)},
                                   {width - 40, rowH});
        Say(MakeLabel(e, row, "Caption", r.English, TopLeft, {0, -4}, {180, 26}, TextSize::Small, Palette::Fog,
                      TextAnchor::MiddleLeft),
            r.Word);
        // This text and UpgradeValue start empty and no pointer to them is stored here, unlike the
        // slider. Code that fills them has to find them by these object names, so keep the names.
        MakeLabel(e, row, "Value", "", TopRight, {0, -4}, {120, 26}, TextSize::Body, Palette::Bone,
                  TextAnchor::MiddleRight, true);
        MakeLabel(e, row, "UpgradeValue", "", BottomRight, {0, 10}, {100, 24}, TextSize::Small, Palette::Amber,
                  TextAnchor::MiddleRight, true);
        *r.Field = MakeStatSlider(e, row, r.SliderName, {0, 16}, WeaponStatRanges()[static_cast<size_t>(i)].Max);
    }
    return hud;
}

// ---- currency marks ------------------------------------------------------------------------------------

void MakeCoinMark(Engine& e, GameObject* parent, Vec2 anchor, Vec2 position, float size) {
    // The sizes are fractions of the mark: at size 22 the ring is inset by about 4 units on each
    // side and is about 2 thick.
    GameObject* coin = MakeRect(e, parent, "CoinMark", anchor, position, {size, size}, Center);
    AddPicture(coin, Palette::Amber, ImageShape::Circle);
    GameObject* ring = MakeFill(e, coin, "Ring", size * 0.18f, size * 0.18f, size * 0.18f, size * 0.18f);
    AddPicture(ring, {0.78f, 0.52f, 0.10f, 1}, ImageShape::Ring)->RingThickness = size * 0.09f;
}
void MakeDiamondMark(Engine& e, GameObject* parent, Vec2 anchor, Vec2 position, float size) {
    // A square turned by 45 degrees. Its diagonal is 0.8 * 1.41 = 1.13 times the size, so at size
    // 22 it would measure about 25 from tip to tip before the corners are rounded, close to the
    // coin beside which it must look equal.
    GameObject* d = MakeRect(e, parent, "DiamondMark", anchor, position, {size * 0.8f, size * 0.8f}, Center);
    AddPicture(d, Palette::Ice, ImageShape::RoundedRectangle, size * 0.1f);
    d->SetLocalEulerAngles({0, 0, 45});
}

// ---- the rifle list ------------------------------------------------------------------------------------

// Writes each entry's state: the price with its currency mark, "Owned", or "Selected".
class RifleEntryLabels : public Behaviour {
public:
    // The widgets of one row, found again by the rifle's catalogue name. They are held as Refs, so
    // Refresh skips any that no longer exist.
    struct Entry {
        std::string Name;
        Ref<Text> Price;
        Ref<GameObject> Owned, Selected, Coin, Diamond;
        Ref<Image> Face;
    };
    std::vector<Entry> Entries;
    Ref<GameObject> BuyCoin, BuyDiamond; // the buy button's currency marks

    // Sets the first state; later changes arrive through the list's change signal, wired in
    // BuildWeaponScreen.
    void OnStart() override { Refresh(); }
    // The buy button's mark for the currency of the rifle tapped.
    void ShowCurrency(const std::string& name) {
        GameObject* services = FindWithTag(game::ServicesTag);
        const auto* armory = services ? services->GetComponent<game::WeaponsManager>() : nullptr;
        const game::Weapon* w = armory ? armory->GetWeaponWithName(name) : nullptr;
        // Without an armory, or for a name it does not know, the coin is shown. The two marks lie
        // on the same spot, so they are switched as opposites and one of them is always chosen.
        const bool gold = !w || w->PriceType == game::Enums::CoinType::Gold;
        if (GameObject* c = BuyCoin.Get()) c->SetActive(gold);
        if (GameObject* d = BuyDiamond.Get()) d->SetActive(!gold);
    }
    void Refresh() {
        GameObject* services = FindWithTag(game::ServicesTag);
        const auto* armory = services ? services->GetComponent<game::WeaponsManager>() : nullptr;
        // With no armory to ask, the rows stay as they are.
        if (!armory) return;
        for (Entry& entry : Entries) {
            const game::Weapon* w = armory->GetWeaponWithName(entry.Name);
            if (!w) continue;
            // Compares pointers, not names, so it holds only while SelectedWeapon points at the
            // same object that the lookup by name returns.
            const bool isSelected = armory->SelectedWeapon == w;
            const bool gold = w->PriceType == game::Enums::CoinType::Gold;
            if (Text* t = entry.Price.Get()) {
                t->SetText(std::to_string(w->Price));
                t->Color = gold ? Palette::Amber : Palette::Ice;
                // Together with the four switches below, this shows one state per row: price and
                // one mark when not bought, "Owned" when bought, "Selected" when bought and in
                // use. They share the same place, so the conditions must stay exclusive.
                t->Object()->SetActive(!w->Purchased);
            }
            if (GameObject* o = entry.Owned.Get()) o->SetActive(w->Purchased && !isSelected);
            if (GameObject* o = entry.Selected.Get()) o->SetActive(w->Purchased && isSelected);
            if (GameObject* c = entry.Coin.Get()) c->SetActive(!w->Purchased && gold);
            if (GameObject* d = entry.Diamond.Get()) d->SetActive(!w->Purchased && !gold);
            // The tint follows the selection alone, without looking at whether the rifle is
            // bought.
            if (Image* face = entry.Face.Get())
                face->Color = isSelected ? WithAlpha(Palette::TealDark, 0.75f) : WithAlpha(Palette::Slate, 0.85f);
        }
    }
};

struct RiflePanel {
    GameObject* Panel = nullptr;
    game::WeaponListController* List = nullptr;
    RifleEntryLabels* Labels = nullptr;
    // Name and button of each row, kept so that BuildWeaponScreen can wire the taps once the
    // screen controller exists.
    std::vector<std::pair<std::string, Button*>> Entries;
};

RiflePanel BuildRiflePanel(Engine& e, GameObject* canvas) {
    RiflePanel p;
    const std::vector<std::string> names = CatalogueRifleNames();
    const float width = 400, entryH = 54, top = 62;
    // The panel grows with the catalogue and does not scroll: ten rifles make 62 + 540 + 96 = 698
    // units. The last 96 hold the two buttons, 60 high and 22 above the edge, with 14 to spare.
    const float height = top + entryH * static_cast<float>(names.size()) + 96;
    p.Panel = MakeRect(e, canvas, "RiflePanel", TopRight, {-24, -100}, {width, height});
    AddPicture(p.Panel, WithAlpha(Palette::Dusk, 0.92f), ImageShape::RoundedRectangle, 20);
    Say(MakeLabel(e, p.Panel, "Title", "Rifles", TopLeft, {20, -12}, {width - 40, 42}, TextSize::Heading,
                  Palette::Bone, TextAnchor::MiddleLeft, true),
        "Rifles");
    p.List = p.Panel->AddComponent<game::WeaponListController>();
    p.Labels = p.Panel->AddComponent<RifleEntryLabels>();
    GameObject* list = MakeRect(e, p.Panel, "Entries", Top, {0, -top}, {width - 32, entryH * static_cast<float>(names.size())});
    for (size_t i = 0; i < names.size(); ++i) {
        GameObject* entry = MakeRect(e, list, names[i], Top, {0, -entryH * static_cast<float>(i)}, {width - 32, entryH - 6});
        Image* face = AddImage(entry, WithAlpha(Palette::Slate, 0.85f), ImageShape::RoundedRectangle, 12);
        auto* button = entry->AddComponent<Button>();
        button->TargetGraphic = face;
        // The pivot is moved to the left edge, so that the position of 16 is the gap between the
        // row's edge and the text rather than an offset of the label's middle.
        MakeLabel(e, entry, "Name", names[i], {0, 0.5f}, {16, 0}, {236, entryH - 6}, TextSize::Body, Palette::Bone,
                  TextAnchor::MiddleLeft, true)
            ->Object()
            ->GetComponent<RectTransform>()
            ->Pivot = {0, 0.5f};
        // The three state texts lie on top of each other, pinned by their right edge; right is the
        // gap to the row's edge. The price uses 44 because the currency mark, 22 wide and centred
        // 24 from the edge, reaches 35.
        auto stateLabel = [&](const char* name, const char* text, float right, Vec4 colour) {
            Text* t = MakeLabel(e, entry, name, text, {1, 0.5f}, {-right, 0}, {150, entryH - 6}, TextSize::Body,
                                colour, TextAnchor::MiddleRight, true);
            t->Wrap = false;
            t->Object()->GetComponent<RectTransform>()->Pivot = {1, 0.5f};
            return t;
        };
        Text* price = stateLabel("Price", "", 44, Palette::Amber);
        Text* owned = Say(stateLabel("Owned", "Owned", 16, Palette::Fog), "Owned");
        Text* chosen = Say(stateLabel("Selected", "Selected", 16, Palette::Bone), "Selected");
        MakeCoinMark(e, entry, {1, 0.5f}, {-24, 0}, 22);
        MakeDiamondMark(e, entry, {1, 0.5f}, {-24, 0}, 22);
        RifleEntryLabels::Entry labels;
        labels.Name = names[i];
        labels.Price = price;
        labels.Owned = owned->Object();
        labels.Selected = chosen->Object();
        // The mark builders return nothing, so the marks are fetched by name from this row
        // straight after they are made.
        labels.Coin = entry->Find("CoinMark");
        labels.Diamond = entry->Find("DiamondMark");
        labels.Face = face;
        p.Labels->Entries.push_back(std::move(labels));
        p.Entries.emplace_back(names[i], button);
    }
    // The caption starts empty, and the text is stretched with 44 units free on the left for the
    // mark, which is centred at 24.
    Button* buy = MakeButton(e, p.Panel, "BuyBtn", "", Bottom, {-92, 22}, {180, 60}, ButtonStyle::Primary,
                             TextSize::Heading);
    // The price beside its currency mark.
    buy->Object()->Find("Text")->GetComponent<RectTransform>()->Stretch(44, 0, 12, 0);
    // With the pivot on the bottom edge, the 22 in the position is the clear space under the
    // button.
    buy->Object()->GetComponent<RectTransform>()->Pivot = {0.5f, 0};
    MakeCoinMark(e, buy->Object(), {0, 0.5f}, {24, 0}, 24);
    MakeDiamondMark(e, buy->Object(), {0, 0.5f}, {24, 0}, 24);
    // Searched below the button, not the panel, as every row has marks of the same names.
    p.Labels->BuyCoin = buy->Object()->Find("CoinMark");
    p.Labels->BuyDiamond = buy->Object()->Find("DiamondMark");
    Say(MakeButton(e, p.Panel, "SelectBtn", "Select", Bottom, {92, 22}, {180, 60}, ButtonStyle::Secondary), "Select")
        ->Object()
        ->GetComponent<RectTransform>()
        ->Pivot = {0.5f, 0};
    p.List->BuyBtn = buy;
    p.List->SelectBtn = p.Panel->Find("SelectBtn")->GetComponent<Button>();
    // No rifle has been tapped yet, so there is nothing to buy or select when the panel is built.
    buy->Object()->SetActive(false);
    p.List->SelectBtn->Object()->SetActive(false);
    p.List->StorePopup = StorePopupPath;
    return p;
}

// ---- the upgrade panel ---------------------------------------------------------------------------------

// Writes each part button's level ("2/5", or the word for the last level) for the selected rifle.
class PartLevelLabels : public Behaviour {
public:
    struct Part {
        Upgrade Type;
        Ref<Text> Level;       // "2/5"
        Ref<GameObject> Max;   // the word for a part with no level left
    };
    std::vector<Part> Parts;
    void OnStart() override { Refresh(); }
    void Refresh() {
        GameObject* services = FindWithTag(game::ServicesTag);
        const auto* armory = services ? services->GetComponent<game::WeaponsManager>() : nullptr;
        const game::Weapon* w = armory ? armory->SelectedWeapon : nullptr;
        // Without an armory or a selected rifle the labels keep their last state.
        if (!w) return;
        for (Part& p : Parts) {
            int levels = 0;
            // Counts levels upwards from 1 and stops at the first number not in the table: entries
            // 1, 2, 3 and 5 would give 3. A part with no table has 0.
            if (auto it = w->WeaponUpgrades.find(p.Type); it != w->WeaponUpgrades.end())
                while (it->second.count(levels + 1)) ++levels;
            // Whether the part is finished is decided by the armory's own rule, not by comparing
            // the two numbers shown. The number and the "Max level" text share one place, so one
            // is hidden when the other shows.
            const bool full = !game::CanUpgrade(*w, p.Type);
            if (Text* t = p.Level.Get()) {
                t->SetText(std::to_string(w->LevelOf(p.Type)) + "/" + std::to_string(levels));
                t->Object()->SetActive(!full);
            }
            if (GameObject* m = p.Max.Get()) m->SetActive(full);
        }
    }
};

struct UpgradePanel {
    GameObject* Panel = nullptr;
    game::UpgradeMenuControler* Menu = nullptr;
    PartLevelLabels* Labels = nullptr;
};

UpgradePanel BuildUpgradePanel(Engine& e, GameObject* canvas) {
    UpgradePanel u;
    // Covers the whole canvas, so the strip and the buy button can be anchored to the screen's
    // edges and still be shown or hidden together.
    u.Panel = MakeFill(e, canvas, "UpgradePanel");
    u.Menu = u.Panel->AddComponent<game::UpgradeMenuControler>();
    u.Labels = u.Panel->AddComponent<PartLevelLabels>();
    const float w = 98, h = 84, gap = 10;
    // Wide enough for six buttons, five gaps and 12 units at either end: 588 + 50 + 24 = 662. The
    // last button starts at 12 + 5 * 108 = 552 and ends at 650.
    GameObject* strip = MakeRect(e, u.Panel, "Parts", Bottom, {68, 24}, {6 * w + 5 * gap + 24, h + 60}, {0.5f, 0});
    AddPicture(strip, WithAlpha(Palette::Dusk, 0.92f), ImageShape::RoundedRectangle, 20);
    Say(MakeLabel(e, strip, "Hint", "Choose a part to upgrade", Top, {0, -6}, {6 * w, 36}, TextSize::Small,
                  Palette::Fog),
        "ChoosePart");
    // The word serves as English caption and language id, and with "Btn" added as the object's
    // name, as in "MuzzleBtn". Changing one for its looks changes the others too.
    const std::pair<Upgrade, const char*> parts[] = {{Upgrade::Muzzle, "Muzzle"}, {Upgrade::Ammo, "Ammo"},
                                                     {Upgrade::Body, "Body"},     {Upgrade::Grip, "Grip"},
                                                     {Upgrade::Scope, "Scope"},   {Upgrade::Clip, "Clip"}};
    Ref<game::UpgradeMenuControler> menu(u.Menu);
    for (int i = 0; i < 6; ++i) {
        const auto [part, word] = parts[i];
        const std::string name = std::string(word) + "Btn";
        GameObject* o = MakeRect(e, strip, name, BottomLeft, {12 + (w + gap) * static_cast<float>(i), 12}, {w, h});
        Image* face = AddImage(o, Palette::Slate, ImageShape::RoundedRectangle, 14);
        auto* b = o->AddComponent<Button>();
        b->TargetGraphic = face;
        Say(MakeLabel(e, o, "Text", word, Top, {0, -12}, {w - 6, 30}, 16, Palette::Bone,
                      TextAnchor::MiddleCenter, true),
            word);
        Text* level = MakeLabel(e, o, "Level", "", Bottom, {0, 12}, {w - 10, 26}, TextSize::Small, Palette::Fog);
        Text* max = Say(MakeLabel(e, o, "Max", "Max level", Bottom, {0, 12}, {w - 6, 26}, 14,
                                  Palette::Amber, TextAnchor::MiddleCenter, true),
                        "MaxLevel");
        u.Labels->Parts.push_back({part, level, max->Object()});
        // Hands the button to the controller's field for that part. There is no default case, so a
        // new part needs a case here as well as a line in the table.
        switch (part) {
        case Upgrade::Muzzle: u.Menu->MuzzleBtn = b; break;
        case Upgrade::Ammo: u.Menu->AmmoBtn = b; break;
        case Upgrade::Body: u.Menu->BodyBtn = b; break;
        case Upgrade::Grip: u.Menu->GripBtn = b; break;
        case Upgrade::Scope: u.Menu->ScopeBtn = b; break;
        case Upgrade::Clip: u.Menu->ClipBtn = b; break;
        }
        // The part is copied into the handler, so one handler body serves all six buttons.
        content::ui::Wire(menu.Get(), b->OnClick, [menu, part] {
            if (auto* m = menu.Get()) m->ShowUpgradeInfo(part);
        });
    }
    // Has the same corner, offset and size as the bottom menu's Play button, so the two must not
    // be shown at once. It starts hidden.
    Button* buy = MakeButton(e, u.Panel, "BuyBtn", "", BottomRight, {-24, 24}, {200, 72}, ButtonStyle::Primary,
                             TextSize::Heading);
    MakeCoinMark(e, buy->Object(), {0, 0.5f}, {28, 0}, 28);
    buy->Object()->Find("Text")->GetComponent<RectTransform>()->Stretch(50, 0, 12, 0);
    buy->Object()->SetActive(false);
    u.Menu->BuyBtn = buy;
    u.Menu->StorePopup = StorePopupPath;
    return u;
}

// ---- the damage alert popup ----------------------------------------------------------------------------

GameObject* BuildDamageAlertPopup(Engine& e, GameObject* parent) {
    const Vec2 size{620, 400};
    GameObject* root = MakeCanvas(e, "DamageAlertPopup", PopupSortOrder);
    // Moves the canvas below the given parent, if there is one, keeping its local placement.
    if (parent) root->SetParent(parent, false);
    GameObject* panel = MakePopupPanel(e, root, "Dim", "Not enough damage", size);
    // The title and, further down, the close button are found by the names MakePopupPanel gives
    // them and used without a check; renaming them there breaks this popup.
    Say(panel->Find("TitleBand/Title")->GetComponent<Text>(), "DamageAlertTitle");
    GameObject* badge = MakeRect(e, panel, "Badge", Top, {0, -112}, {56, 56});
    AddPicture(badge, Palette::Ruby, ImageShape::Circle);
    MakeLabel(e, badge, "Mark", "!", Center, {0, 2}, {56, 56}, TextSize::Title, Palette::Bone,
              TextAnchor::MiddleCenter, true);
    Say(MakeLabel(e, panel, "Message",
                  "This target can take more than one shot from your rifle. Upgrade it or choose a stronger "
                  "rifle in the armory.",
                  Center, {0, -24}, {size.x - 80, 110}, TextSize::Body, Palette::Bone),
        "DamageAlertText");
    Button* arsenal = Say(MakeButton(e, panel, "ArmoryBtn", "To the armory", Bottom, {-130, 36}, {240, 64},
                                     ButtonStyle::Primary),
                          "GoToArmory");
    Button* later =
        Say(MakeButton(e, panel, "LaterBtn", "Later", Bottom, {130, 36}, {240, 64}, ButtonStyle::Secondary),
            "Later");
    arsenal->Object()->GetComponent<RectTransform>()->Pivot = {0.5f, 0};
    later->Object()->GetComponent<RectTransform>()->Pivot = {0.5f, 0};
    // Sits on the popup's root, while the buttons are deeper in the panel. "Later" and the close
    // button run the same operation.
    auto* script = root->AddComponent<game::DamageAlertPopupScript>();
    Ref<game::DamageAlertPopupScript> ref(script);
    Bind(arsenal, ref, &game::DamageAlertPopupScript::GoToArsenal);
    Bind(later, ref, &game::DamageAlertPopupScript::DisposePopup);
    Bind(panel->Find("CloseBtn")->GetComponent<Button>(), ref, &game::DamageAlertPopupScript::DisposePopup);
    return root;
}

} // namespace

// The full length of each stat bar, counted from 0: damage 110 fills half of 220. The stat panel
// reads the entries by position, so the order is part of the contract.
const std::vector<StatRange>& WeaponStatRanges() {
    static const std::vector<StatRange> ranges{{"Damage", 220},  {"Range", 8000},  {"Stability", 100},
                                               {"MaxZoom", 16}, {"ClipSize", 20}, {"ReloadTime", 5}};
    return ranges;
}

// Builds nothing yet: the popup's builder is stored under its path, to be run when a popup of that
// path is asked for. Registration therefore has to come before the first such request.
void RegisterWeaponScreenTemplates(Engine& engine) {
    rifles::RegisterWeaponScreenTemplates(engine, CatalogueRifleNames());
    engine.RegisterTemplate(DamageAlertPopupPath, BuildDamageAlertPopup);
}

void BuildWeaponScreen(Engine& e) {
    Stage stage = BuildStage(e);
    GameObject* canvas = MakeCanvas(e);
    menus::BuildTopBar(e, canvas, "Armory", "Armory");

    game::WeaponStatHudController* stats = BuildStatPanel(e, canvas);

    GameObject* bottom = MakeFill(e, canvas, "BottomMenu");
    // The three buttons are laid out from the right edge: Play covers 24 to 224, Rifles 240 to 430
    // and Upgrade 444 to 634. A wider button needs the ones to its left moved.
    Button* upgradeBtn = Say(MakeButton(e, bottom, "UpgradeBtn", "Upgrade", BottomRight, {-444, 24}, {190, 72},
                                        ButtonStyle::Secondary, TextSize::Heading),
                             "Upgrade");
    Button* riflesBtn = Say(MakeButton(e, bottom, "RiflesBtn", "Rifles", BottomRight, {-240, 24}, {190, 72},
                                       ButtonStyle::Secondary, TextSize::Heading),
                            "Rifles");
    Button* playBtn = Say(MakeButton(e, bottom, "PlayBtn", "Play", BottomRight, {-24, 24}, {200, 72},
                                     ButtonStyle::Primary, TextSize::Heading),
                          "Play");

    UpgradePanel upgrade = BuildUpgradePanel(e, canvas);
    RiflePanel rifles = BuildRiflePanel(e, canvas);

    // Back and settings serve every panel, so they sit apart from the three.
    Button* backBtn = Say(MakeButton(e, canvas, "BackBtn", "Back", BottomLeft, {24, 24}, {150, 72},
                                     ButtonStyle::Secondary, TextSize::Heading),
                          "Back");
    Button* settingsBtn = Say(MakeButton(e, canvas, "SettingsBtn", "Settings", BottomLeft, {190, 24}, {170, 72},
                                         ButtonStyle::Ghost),
                              "Settings");

    // Created after the panels, because it takes their objects and the buy and select buttons that
    // their builders have already stored in the two menu controllers.
    GameObject* screenObject = e.CreateObject("WeaponsScreenController");
    auto* screen = screenObject->AddComponent<game::WeaponsScreenController>();
    screen->BottomMenuAC = bottom;
    screen->UpgradeMenuAC = upgrade.Panel;
    screen->WeaponListAC = rifles.Panel;
    screen->SettingsPopup = SettingsPopupPath;
    screen->StorePopup = StorePopupPath;
    screen->Camera = stage.Camera;
    screen->StatController = stats;
    screen->BuyUpgradeBtn = upgrade.Menu->BuyBtn;
    screen->BuyWeaponBtn = rifles.List->BuyBtn;
    screen->ChangeWeaponBtn = rifles.List->SelectBtn;
    screen->WeaponHolder = stage.Holder;

    // The links back from the panels can be set only now, since the screen controller did not
    // exist when they were built.
    rifles.List->WeaponScrnCtrl = screen;
    upgrade.Menu->StatController = stats;
    upgrade.Menu->WeaponScreenController = screen;

    // The handlers below outlive this function, so they capture these Refs and not the local
    // structs.
    const Ref<game::WeaponsScreenController> s(screen);
    const Ref<game::UpgradeMenuControler> menu(upgrade.Menu);
    const Ref<PartLevelLabels> levels(upgrade.Labels);
    const Ref<game::WeaponListController> list(rifles.List);
    const Ref<RifleEntryLabels> entries(rifles.Labels);
    // The panel is evaluated again each time it opens: another rifle may have been selected meanwhile.
    content::ui::Wire(s.Get(), upgradeBtn->OnClick, [s, menu] {
        if (auto* screenNow = s.Get()) screenNow->OpenUpgradeScreen();
        if (auto* m = menu.Get()) m->CheckAvailableUpdates();
    });
    Bind(riflesBtn, s, &game::WeaponsScreenController::OpenWeaponBuyScreen);
    Bind(playBtn, s, &game::WeaponsScreenController::GoToMissionScreen);
    Bind(backBtn, s, &game::WeaponsScreenController::BackClicked);
    Bind(settingsBtn, s, &game::WeaponsScreenController::OpenSettingsPopup);
    Bind(upgrade.Menu->BuyBtn.Get(), menu, &game::UpgradeMenuControler::BuyUpgrade);
    Bind(rifles.List->BuyBtn.Get(), list, &game::WeaponListController::BuySelectedWeapon);
    Bind(rifles.List->SelectBtn.Get(), list, &game::WeaponListController::ChangeWeapon);
    // The name is copied into each handler, as the list of entries is a local that ends with this
    // function.
    for (auto& [name, button] : rifles.Entries)
        content::ui::Wire(list.Get(), button->OnClick, [list, entries, name = name] {
            if (auto* l = list.Get()) l->WeaponSelected(name);
            // Looks the rifle up by the tapped name itself, so the mark on the buy button is right
            // for a rifle that is neither bought nor selected.
            if (auto* labels = entries.Get()) labels->ShowCurrency(name);
        });
    // Rewrites the part levels when the upgrade menu reports a change, so the labels need no
    // polling each frame.
    content::ui::Wire(levels.Get(), upgrade.Menu->LevelsChanged(), [levels] {
        if (auto* l = levels.Get()) l->Refresh();
    });
    // The same for the rifle rows, on the list controller's signal.
    content::ui::Wire(entries.Get(), rifles.List->ListChanged(), [entries] {
        if (auto* l = entries.Get()) l->Refresh();
    });
}

} // namespace content
