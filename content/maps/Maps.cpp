/*
 * Draws each city as a flat map made of UI shapes and registers it as a template that is built on
 * demand. A static table of styles describes the cities, and both the name list and the
 * registration read it. Instantiating a template creates a root with a MapController, draws the
 * city on a card, then adds one button per mission group from the campaign's state at that moment.
 * A click on a button passes the group's id to the controller. Shapes are created from back to
 * front, so moving a drawing step changes what covers what.
 */
#include "content/maps/Maps.h"

#include "content/ui/Look.h"
#include "content/ui/Wiring.h"
#include "engine/ui/Widgets.h"
#include "game/campaign/LevelsManager.h"
#include "game/localisation/LanguageItem.h"
#include "game/screens/MapController.h"

#include <cmath>
#include <cstdint>

namespace content::maps {

using namespace engine;
using namespace content::ui;

namespace {

namespace Ink {
// Components are red, green, blue and alpha, each 0..1. Land colours the card itself, so it is
// also what shows as streets in the gaps between blocks.
inline constexpr Vec4 Land{0.137f, 0.165f, 0.212f, 1};
inline constexpr Vec4 Water{0.067f, 0.176f, 0.251f, 1};
inline constexpr Vec4 Shore{0.090f, 0.235f, 0.325f, 1};
inline constexpr Vec4 Park{0.133f, 0.259f, 0.212f, 1};
inline constexpr Vec4 Tree{0.176f, 0.345f, 0.275f, 1};
inline constexpr Vec4 BlockA{0.200f, 0.239f, 0.298f, 1};
inline constexpr Vec4 BlockB{0.227f, 0.267f, 0.329f, 1};
inline constexpr Vec4 BlockC{0.176f, 0.208f, 0.263f, 1};
inline constexpr Vec4 Warm{0.259f, 0.231f, 0.224f, 1};
// Mostly transparent, so the blocks an avenue crosses still show through it.
inline constexpr Vec4 Avenue{0.620f, 0.663f, 0.710f, 0.30f};
} // namespace Ink

// An axis-aligned box in card units, from its bottom-left corner.
struct Box {
    float X, Y, W, H;
    // All four edges count as inside, so two boxes that touch both contain a point on their shared
    // edge.
    bool Contains(float x, float y) const { return x >= X && x <= X + W && y >= Y && y <= Y + H; }
};

// A label of a district: its word, the English word shown until the language manager is there, where.
struct DistrictLabel {
    // The id given to the label's LanguageItem, and also the end of its object name: "MapMarket"
    // makes "DistrictMapMarket".
    const char* Word;
    const char* English;
    float X, Y;
};

// Everything that sets one city's map apart from another. Boxes, labels and pins share the card's
// units, measured from its bottom-left corner.
struct CityStyle {
    // Also the key GroupsOf looks the city up by and the source of its template path, so it must
    // match the campaign's name exactly.
    const char* Name;
    std::uint32_t Seed;
    std::vector<Box> Water;
    std::vector<Box> Parks;
    Box WarmDistrict;                // the old quarter, in warmer stone
    float StreetStep;                // the grid's spacing
    std::vector<float> AvenueAngles; // degrees, through the card's middle
    std::vector<DistrictLabel> Labels;
    // Each pin is the centre of a button, matched by position in the list and not by group id.
    std::vector<Vec2> Pins; // where the groups' buttons stand, in group order
    bool Soon = false;      // the city is not open yet
};

// The list is built on the first call and lives until the program ends. It must stay unchanged
// after that, because RegisterMaps keeps pointers to its elements.
const std::vector<CityStyle>& Styles() {
    static const std::vector<CityStyle> styles{
        {"Port Calder",
         11u,
         {{0, 0, 860, 120}, {560, 120, 300, 70}, {640, 190, 60, 120}},
         {{120, 420, 150, 110}},
         {300, 300, 240, 200},
         78,
         {12},
         {{"MapHarbour", "Harbour", 430, 50},
          {"MapOldTown", "Old Town", 420, 500},
          {"MapMarket", "Market", 170, 250}},
         {{190, 200}, {560, 380}}},
        {"Kessel Heights",
         23u,
         {{700, 0, 160, 596}},
         {{40, 40, 200, 140}, {460, 60, 140, 110}},
         {260, 380, 260, 180},
         64,
         {24, -36},
         {{"MapHills", "The Heights", 150, 500}, {"MapDowntown", "Downtown", 420, 300}},
         {{200, 420}, {520, 180}},
         true},
        {"Marrowgate",
         37u,
         {{0, 250, 860, 56}, {380, 306, 56, 290}},
         {{600, 400, 180, 150}},
         {80, 340, 260, 220},
         72,
         {12},
         {{"MapOldTown", "Old Town", 250, 372},
          {"MapRiverside", "Riverside", 640, 220},
          {"MapStation", "Station", 180, 120}},
         {{200, 430}, {600, 140}}},
        {"San Oradel",
         53u,
         {{0, 0, 180, 596}, {180, 0, 90, 90}},
         {{620, 420, 170, 120}},
         {300, 120, 220, 200},
         86,
         {-30, 30},
         {{"MapBeach", "Beach", 90, 480},
          {"MapIndustrial", "Industrial", 640, 110},
          {"MapDowntown", "Downtown", 440, 496}},
         {{420, 300}, {690, 230}}},
    };
    return styles;
}

// A small deterministic hash, so every visit draws the same city.
std::uint32_t Hash(std::uint32_t seed, int a, int b) {
    // Unsigned products wrap around by definition, so a seed, row and column give the same value
    // on every run. Changing a constant here redraws all the cities.
    std::uint32_t h = seed * 2654435761u ^ static_cast<std::uint32_t>(a) * 40503u ^
                      static_cast<std::uint32_t>(b) * 2246822519u;
    // The shifts fold high bits into the low ones, which DrawCity reads through remainders and
    // small shifts.
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

Image* Picture(Engine& e, GameObject* parent, const char* name, const Box& b, Vec4 color,
               ImageShape shape = ImageShape::Rectangle, float radius = 6) {
    // Anchor and pivot are both the bottom-left corner, so a Box's numbers are used unchanged.
    GameObject* o = MakeRect(e, parent, name, BottomLeft, {b.X, b.Y}, {b.W, b.H}, BottomLeft);
    Image* image = AddImage(o, color, shape, radius);
    image->RaycastTarget = false;
    return image;
}

// Ties the label to a language word and returns it, so the call can be chained. The text given
// earlier stays until something replaces it.
Text* Say(Text* label, const char* word) {
    label->Object()->AddComponent<game::LanguageItem>()->Id = word;
    return label;
}

void DrawCity(Engine& e, GameObject* card, const CityStyle& style) {
    // The card itself is the land (one layer less to fill).
    GameObject* ground = MakeRect(e, card, "Ground", BottomLeft, {0, 0}, {CardWidth, CardHeight}, BottomLeft);
    // Water stays inside the land's edge, its shore a lighter rim.
    const float edge = 8;
    // Grows a box, then clips it to 8 units inside the card. Water {0, 0, 860, 120} grown by 4
    // starts at 8, 8 and ends at y = 124, while ungrown it ends at 120. The rim therefore shows on
    // the open side and not along the card's edge. A box wholly outside gets size 0, not a
    // negative one.
    auto inside = [&](Box b, float grow) {
        const float x0 = std::max(b.X - grow, edge), y0 = std::max(b.Y - grow, edge);
        const float x1 = std::min(b.X + b.W + grow, CardWidth - edge),
                    y1 = std::min(b.Y + b.H + grow, CardHeight - edge);
        return Box{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    };
    // All shores come before any water. Drawn in pairs, the shore of a later box would leave a rim
    // across the earlier water it adjoins, as where Port Calder's boxes meet at y = 190.
    for (const Box& w : style.Water)
        Picture(e, ground, "Shore", inside(w, 4), Ink::Shore, ImageShape::RoundedRectangle, 12);
    for (const Box& w : style.Water)
        Picture(e, ground, "Water", inside(w, 0), Ink::Water, ImageShape::RoundedRectangle, 10);

    // The blocks between the streets, each cell of the grid cut by a street of its own now and then.
    const float step = style.StreetStep, street = 10, margin = 18;
    int row = 0;
    for (float y = margin; y + 24 < CardHeight - margin; y += step * 0.8f, ++row) {
        int col = 0;
        // Odd rows start further left, so cross streets do not line up from row to row. With a
        // step of 78 the shift is 27.3: the row starts at x = -9.3 and its first block is cut to
        // 18..58.7.
        const float shift = (row % 2) * step * 0.35f;
        for (float x = margin - shift; x + 24 < CardWidth - margin; x += step, ++col) {
            const float x0 = std::max(x, margin), x1 = std::min(x + step - street, CardWidth - margin);
            const float y1 = std::min(y + step * 0.8f - street, CardHeight - margin);
            // Cells cut down to slivers at the margins are dropped. The tree placement below also
            // relies on these minimum sizes.
            if (x1 - x0 < 20 || y1 - y < 16) continue;
            const float cx = (x0 + x1) / 2, cy = (y + y1) / 2;
            bool wet = false;
            for (const Box& w : style.Water)
                wet = wet || Box{w.X - 10, w.Y - 10, w.W + 20, w.H + 20}.Contains(cx, cy);
            if (wet) continue;
            // The avenues cut through the grid.
            bool onAvenue = false;
            for (float angle : style.AvenueAngles) {
                const float r = angle * 3.14159265f / 180;
                // The distance from the block's centre to the avenue's line through the card's
                // middle. At angle 0 it is just the vertical offset. Only the centre is tested, so
                // a wide block may still reach under the avenue.
                const float d =
                    std::abs(-(cx - CardWidth / 2) * std::sin(r) + (cy - CardHeight / 2) * std::cos(r));
                onAvenue = onAvenue || d < 14;
            }
            if (onAvenue) continue;
            bool park = false;
            for (const Box& p : style.Parks)
                park = park || p.Contains(cx, cy);
            // Row and column count skipped cells too, so adding water or an avenue leaves the look
            // of the remaining blocks alone. Changing StreetStep renumbers the grid and reshuffles
            // them.
            const std::uint32_t h = Hash(style.Seed, row, col);
            if (park) {
                Picture(e, ground, "Park", {x0, y, x1 - x0, y1 - y}, Ink::Park, ImageShape::RoundedRectangle,
                        8);
                for (int t = 0; t < 3; ++t) {
                    // Each tree reads other bits of the same hash. The 24 taken off the width and
                    // the 20 off the height leave room for the offset and the 14-unit tree, so it
                    // stays within the park cell even at the smallest size.
                    const float tx = x0 + 8 + static_cast<float>((h >> (t * 5)) % 100) / 100 * (x1 - x0 - 24);
                    const float ty =
                        y + 6 + static_cast<float>((h >> (t * 7 + 3)) % 100) / 100 * (y1 - y - 20);
                    Picture(e, ground, "Tree", {tx, ty, 14, 14}, Ink::Tree, ImageShape::Circle);
                }
                continue;
            }
            const bool warm = style.WarmDistrict.Contains(cx, cy);
            const Vec4 tints[] = {Ink::BlockA, Ink::BlockB, Ink::BlockC};
            // In the warm district three hash values in four give warm stone; the rest keep a cool
            // tint, so the quarter does not look uniform.
            const Vec4 tint = warm && h % 4 != 0 ? Ink::Warm : tints[h % 3];
            // A block split in two along a lane, now and then.
            if (h % 5 == 0 && x1 - x0 > 44) {
                // The two halves leave a lane of 6 units: a block 68 wide becomes two of 31. The
                // right half picks its own cool tint, even in the warm district.
                const float mid = x0 + (x1 - x0) * 0.5f;
                Picture(e, ground, "Block", {x0, y, mid - x0 - 3, y1 - y}, tint, ImageShape::RoundedRectangle,
                        4);
                Picture(e, ground, "Block", {mid + 3, y, x1 - mid - 3, y1 - y}, tints[(h >> 3) % 3],
                        ImageShape::RoundedRectangle, 4);
            } else {
                Picture(e, ground, "Block", {x0, y, x1 - x0, y1 - y}, tint, ImageShape::RoundedRectangle, 4);
            }
        }
    }

    // The avenues through the middle, ending inside the card.
    for (float angle : style.AvenueAngles) {
        const float radians = angle * 3.14159265f / 180;
        const float halfW = CardWidth / 2 - 30, halfH = CardHeight / 2 - 30;
        const float c = std::abs(std::cos(radians)), s = std::abs(std::sin(radians));
        // Twice the distance from the middle to whichever inset side the line meets first. At
        // angle 0 the sine is 0, so the height limit becomes 1e6 and the length is CardWidth - 60.
        // The 0.01 checks avoid dividing by almost nothing.
        const float length = 2 * std::min(c > 0.01f ? halfW / c : 1e6f, s > 0.01f ? halfH / s : 1e6f);
        GameObject* avenue =
            MakeRect(e, ground, "Avenue", BottomLeft, {CardWidth / 2, CardHeight / 2}, {length, 9}, Center);
        AddImage(avenue, Ink::Avenue, ImageShape::RoundedRectangle, 4)->RaycastTarget = false;
        avenue->SetLocalEulerAngles({0, 0, angle});
    }

    for (const DistrictLabel& l : style.Labels) {
        Text* t = MakeLabel(e, ground, std::string("District") + l.Word, l.English, BottomLeft, {l.X, l.Y},
                            {220, 26}, 15, WithAlpha(Palette::Bone, 0.55f), TextAnchor::MiddleCenter, true);
        // With a centre pivot, X and Y mark the middle of the word's box.
        t->Object()->GetComponent<RectTransform>()->Pivot = Center;
        Say(t, l.Word);
    }

    // A compass in the top-right corner.
    GameObject* compass = MakeRect(e, card, "Compass", TopRight, {-44, -112}, {52, 52}, Center);
    AddImage(compass, WithAlpha(Palette::Night, 0.7f), ImageShape::Circle)->RaycastTarget = false;
    GameObject* ring = MakeFill(e, compass, "Ring", 4, 4, 4, 4);
    AddImage(ring, WithAlpha(Palette::Fog, 0.6f), ImageShape::Ring)->RingThickness = 2;
    // Needle and tail are 12-unit squares turned by 45 degrees into diamonds about 17 tall.
    // Centred 6 above and 6 below the middle, they overlap by about 5.
    GameObject* needle = MakeRect(e, compass, "Needle", Center, {0, 6}, {12, 12}, Center);
    AddImage(needle, Palette::Ruby, ImageShape::RoundedRectangle, 2)->RaycastTarget = false;
    needle->SetLocalEulerAngles({0, 0, 45});
    GameObject* tail = MakeRect(e, compass, "Tail", Center, {0, -6}, {12, 12}, Center);
    AddImage(tail, Palette::Bone, ImageShape::RoundedRectangle, 2)->RaycastTarget = false;
    tail->SetLocalEulerAngles({0, 0, 45});
}

struct GroupPin {
    int Id = 0;
    std::string Name;
    std::vector<bool> Won; // per mission
};

std::vector<GroupPin> GroupsOf(const CityStyle& style) {
    std::vector<GroupPin> groups;
    const game::LevelsManager* levels = game::LevelsManager::Instance.Get();
    // The fallback below serves a missing manager or an unknown city. A known city with no groups
    // returns an empty list and gets no buttons.
    if (const game::City* city = levels ? levels->GetCityWithName(style.Name) : nullptr) {
        for (const auto& g : city->MissionGroups) {
            GroupPin pin{g->Id, g->Name, {}};
            // The results are copied here, so the dots show the campaign as it stood when the map
            // was built.
            for (const auto& m : g->Missions)
                pin.Won.push_back(m->Completed);
            groups.push_back(std::move(pin));
        }
        return groups;
    }
    // Without a campaign (a map looked at on its own): the catalogue's two groups of three.
    for (int id = 0; id < 2; ++id)
        groups.push_back({id, "", {false, false, false}});
    return groups;
}

// A group's button: a card with a reticle mark, the group's name and one dot per mission (lit when won).
void MakeGroupButton(Engine& e, GameObject* card, const GroupPin& group, Vec2 at,
                     Ref<game::MapController> map) {
    const Vec2 size{270, 64};
    // The object name uses the raw id, while the title of an unnamed group counts from one: id 0
    // gives "Group0Btn" and "#1".
    GameObject* o =
        MakeRect(e, card, "Group" + std::to_string(group.Id) + "Btn", BottomLeft, at, size, Center);
    Image* face = AddImage(o, WithAlpha(Palette::Dusk, 0.94f), ImageShape::RoundedRectangle, 16);
    auto* button = o->AddComponent<Button>();
    button->TargetGraphic = face;
    GameObject* mark = MakeRect(e, o, "Mark", {0, 0.5f}, {32, 0}, {44, 44}, Center);
    AddImage(mark, Palette::Teal, ImageShape::Circle)->RaycastTarget = false;
    GameObject* ring = MakeFill(e, mark, "Ring", 9, 9, 9, 9);
    AddImage(ring, Palette::Bone, ImageShape::Ring)->RingThickness = 2.5f;
    AddImage(MakeRect(e, mark, "CrossH", Center, {0, 0}, {30, 2}), Palette::Bone)->RaycastTarget = false;
    AddImage(MakeRect(e, mark, "CrossV", Center, {0, 0}, {2, 30}), Palette::Bone)->RaycastTarget = false;
    // The name may take two lines; the missions' dots stand in a column on the right.
    const std::string name = group.Name.empty() ? "#" + std::to_string(group.Id + 1) : group.Name;
    GameObject* text = MakeFill(e, o, "Text", 64, 4, 30, 4);
    AddText(text, name, 16, Palette::Bone, TextAnchor::MiddleLeft, true);
    // Four dots are the most that fit: a fifth would put the top one at 28 + 4.5 = 32.5, past the
    // button's half height of 32.
    const size_t dots = std::min<size_t>(group.Won.size(), 4);
    for (size_t m = 0; m < dots; ++m) {
        // Centres the column on the button, first mission on top: three dots stand at 14, 0 and
        // -14.
        const float y = (static_cast<float>(dots) - 1) * 7 - static_cast<float>(m) * 14;
        GameObject* dot = MakeRect(e, o, "Dot", {1, 0.5f}, {-16, y}, {9, 9}, Center);
        AddImage(dot, group.Won[m] ? Palette::Amber : Palette::Slate, ImageShape::Circle)->RaycastTarget =
            false;
    }
    // The handler holds copies of the id and the Ref, because `group` belongs to a list that ends
    // with BuildMap. The Ref is checked again at click time, when the controller may be gone.
    const int id = group.Id;
    content::ui::Wire(map.Get(), button->OnClick, [map, id] {
        if (game::MapController* c = map.Get()) c->ChangeMissionGroup(id);
    });
}

GameObject* BuildMap(Engine& e, GameObject* parent, const CityStyle& style) {
    GameObject* root = e.CreateObject("Map " + std::string(style.Name), parent);
    root->AddComponent<RectTransform>()->Stretch();
    auto* controller = root->AddComponent<game::MapController>();

    GameObject* card =
        MakeRect(e, root, "Card", BottomLeft, {CardLeft, CardBottom}, {CardWidth, CardHeight}, BottomLeft);
    AddImage(card, Ink::Land, ImageShape::RoundedRectangle, 22)->RaycastTarget = false;
    DrawCity(e, card, style);

    const std::vector<GroupPin> groups = GroupsOf(style);
    const Ref<game::MapController> map(controller);
    for (size_t g = 0; g < groups.size(); ++g) {
        // A group beyond the listed pins still gets a button, stacked up the card's middle: with
        // two pins, the third stands at y = 240.
        const Vec2 at =
            g < style.Pins.size() ? style.Pins[g] : Vec2{CardWidth / 2, 80 + 80 * static_cast<float>(g)};
        MakeGroupButton(e, card, groups[g], at, map);
    }

    if (style.Soon) {
        // Anchored at the screen's left edge, across the card's middle: the controller stretches it
        // across the screen, past the window the maps slide in.
        GameObject* soon =
            MakeRect(e, root, "Soon", BottomLeft, {0, CardBottom + CardHeight / 2}, {1280, 100}, Center);
        soon->SetLocalPosition({640, 0, 0});
        Image* band = AddImage(soon, WithAlpha(Palette::Ruby, 0.9f));
        band->RaycastTarget = false;
        // The band and its text reach past the sliding window, so both opt out of its mask;
        // otherwise they would be cut off at its edge.
        band->Maskable = false;
        Text* text =
            AddText(soon, "Coming soon", TextSize::Title, Palette::Bone, TextAnchor::MiddleCenter, true);
        text->Maskable = false;
        Say(text, "ComingSoon");
        // Set only for a city that is not open; for the others the controller's field keeps its
        // default.
        controller->Soon = text;
    }
    return root;
}

} // namespace

std::vector<std::string> MapCityNames() {
    std::vector<std::string> names;
    for (const CityStyle& s : Styles())
        names.emplace_back(s.Name);
    return names;
}

void RegisterMaps(Engine& e) {
    for (const CityStyle& style : Styles()) {
        // The template runs long after this loop, so it keeps a pointer into the static list.
        // Pointing into a local copy of the list would leave it dangling.
        const CityStyle* s = &style;
        e.RegisterTemplate(MapPath(style.Name),
                           [s](Engine& en, GameObject* parent) { return BuildMap(en, parent, *s); });
    }
}

} // namespace content::maps
