/*
 * Draws icons from plain shapes and ties labels to words of the active language. Each icon is a
 * parent rectangle whose pieces are sized as fractions of `size`, so it scales as a whole. The
 * pieces go through AddPicture, which leaves presses to what lies beneath. Both forms of Say
 * return their argument, so a call can wrap the maker of a label or button.
 */
#include "content/menus/MenuLook.h"

#include "game/localisation/LanguageItem.h"

namespace content::menus {

using namespace engine;
using namespace content::ui;

Text* Say(Text* label, const char* id) {
    // Each call adds one more LanguageItem, so a label should pass through here once.
    label->Object()->AddComponent<game::LanguageItem>()->Id = id;
    return label;
}

Button* Say(Button* button, const char* id) {
    Say(button->Object()->Find("Text")->GetComponent<Text>(), id);
    return button;
}

Image* AddPicture(GameObject* o, Vec4 color, ImageShape shape, float radius) {
    Image* image = AddImage(o, color, shape, radius);
    image->RaycastTarget = false;
    return image;
}

void MakeCoinIcon(Engine& e, GameObject* parent, Vec2 anchor, Vec2 position, float size) {
    GameObject* icon = MakeRect(e, parent, "CoinIcon", anchor, position, {size, size}, Center);
    AddPicture(icon, Palette::Amber, ImageShape::Circle);
    GameObject* rim = MakeRect(e, icon, "Rim", Center, {0, 0}, {size * 0.66f, size * 0.66f});
    AddPicture(rim, {0.80f, 0.55f, 0.10f, 1}, ImageShape::Ring)->RingThickness = size * 0.08f;
}

void MakeDiamondIcon(Engine& e, GameObject* parent, Vec2 anchor, Vec2 position, float size) {
    GameObject* icon = MakeRect(e, parent, "DiamondIcon", anchor, position, {size, size}, Center);
    AddPicture(icon, Palette::Ice, ImageShape::RoundedRectangle, size * 0.12f);
    // The children turn with the square, so the facet near its top right corner ends up at the
    // upper point. `size` is the side: 22 spans about 31 once turned.
    icon->SetLocalEulerAngles({0, 0, 45});
    // A facet of light on the upper half.
    GameObject* facet = MakeRect(e, icon, "Facet", {1, 1}, {-size * 0.3f, -size * 0.3f},
                                 {size * 0.36f, size * 0.36f}, Center);
    AddPicture(facet, {1, 1, 1, 0.45f}, ImageShape::RoundedRectangle, size * 0.06f);
}

void MakeBoltIcon(Engine& e, GameObject* parent, Vec2 anchor, Vec2 position, float size) {
    GameObject* icon = MakeRect(e, parent, "BoltIcon", anchor, position, {size * 0.6f, size}, Center);
    const float w = size * 0.2f;
    // A zigzag: down from the top right to the middle left, across, and down again to the bottom left.
    struct Stroke {
        Vec2 At;
        float Length, Angle;
    };
    // With size 100 the upper stroke runs from (4, 49) to (-15, -3), the lower from (15, 3) to
    // (-4, -49), and the flat one joins their inner ends.
    const Stroke strokes[] = {{{-size * 0.056f, size * 0.23f}, size * 0.55f, -20},
                              {{0, 0}, size * 0.34f, 90},
                              {{size * 0.056f, -size * 0.23f}, size * 0.55f, -20}};
    for (const Stroke& s : strokes) {
        GameObject* o = MakeRect(e, icon, "Stroke", Center, s.At, {w, s.Length}, Center);
        AddPicture(o, Palette::Teal, ImageShape::RoundedRectangle, w * 0.4f);
        o->SetLocalEulerAngles({0, 0, s.Angle});
    }
}

} // namespace content::menus
