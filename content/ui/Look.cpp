/*
 * Builds UI object trees from code. MakeRect and MakeFill create and place a child object,
 * AddImage and AddText put a graphic on an existing one, and the larger builders nest those four.
 * MakeCanvas takes no parent, so a screen starts there and hangs its pieces below. Nothing is
 * remembered between calls: the tree under the given parent is the whole result. The pointer
 * returned is not always the outermost object, since a bar gives back its fill and a popup its
 * inner panel.
 */
#include "content/ui/Look.h"

namespace content::ui {

using namespace engine;

GameObject* MakeCanvas(Engine& e, std::string name, int sortOrder) {
    GameObject* o = e.CreateObject(std::move(name));
    o->AddComponent<RectTransform>()->Stretch();
    auto* c = o->AddComponent<Canvas>();
    c->ReferenceResolution = {1280, 720};
    // Weighs width and height equally when the screen's shape differs from 16:9.
    c->MatchWidthOrHeight = 0.5f;
    c->SortOrder = sortOrder;
    return o;
}

GameObject* MakeRect(Engine& e, GameObject* parent, std::string name, Vec2 anchor, Vec2 position, Vec2 size) {
    // The anchor doubles as the pivot, so a piece anchored to a corner is offset from that corner
    // by its own matching corner: TopRight with {-16, -12} leaves gaps of 16 and 12 units.
    return MakeRect(e, parent, std::move(name), anchor, position, size, anchor);
}

GameObject* MakeRect(Engine& e, GameObject* parent, std::string name, Vec2 anchor, Vec2 position, Vec2 size,
                     Vec2 pivot) {
    GameObject* o = e.CreateObject(std::move(name), parent);
    o->AddComponent<RectTransform>()->SetAnchored(anchor, position, size, pivot);
    return o;
}

GameObject* MakeFill(Engine& e, GameObject* parent, std::string name, float left, float bottom, float right,
                     float top) {
    GameObject* o = e.CreateObject(std::move(name), parent);
    o->AddComponent<RectTransform>()->Stretch(left, bottom, right, top);
    return o;
}

Image* AddImage(GameObject* o, Vec4 color, ImageShape shape, float cornerRadius) {
    auto* img = o->AddComponent<Image>();
    img->Color = color;
    img->Shape = shape;
    img->CornerRadius = cornerRadius;
    return img;
}

Text* AddText(GameObject* o, std::string text, float size, Vec4 color, TextAnchor alignment, bool bold) {
    auto* t = o->AddComponent<Text>();
    t->SetText(std::move(text));
    t->FontSize = size;
    t->Color = color;
    t->Alignment = alignment;
    t->Bold = bold;
    return t;
}

Text* MakeLabel(Engine& e, GameObject* parent, std::string name, std::string text, Vec2 anchor, Vec2 position,
                Vec2 size, float fontSize, Vec4 color, TextAnchor alignment, bool bold) {
    GameObject* o = MakeRect(e, parent, std::move(name), anchor, position, size);
    return AddText(o, std::move(text), fontSize, color, alignment, bold);
}

namespace {
struct StyleColors {
    Vec4 Face;
    Vec4 Label;
};
StyleColors ColorsOf(ButtonStyle style) {
    switch (style) {
    case ButtonStyle::Primary:
        return {Palette::Teal, Palette::Bone};
    case ButtonStyle::Secondary:
        return {Palette::Slate, Palette::Bone};
    case ButtonStyle::Danger:
        return {Palette::Ruby, Palette::Bone};
    case ButtonStyle::Ghost:
        return {{1, 1, 1, 0.08f}, Palette::Bone};
    }
    // Reached only by a value outside the enumerators, which then looks like Primary.
    return {Palette::Teal, Palette::Bone};
}
} // namespace

Button* MakeButton(Engine& e, GameObject* parent, std::string name, std::string label, Vec2 anchor,
                   Vec2 position, Vec2 size, ButtonStyle style, float fontSize) {
    StyleColors c = ColorsOf(style);
    GameObject* o = MakeRect(e, parent, std::move(name), anchor, position, size);
    // The radius stops growing at 18: a button 30 high gets 15 and fully round ends, one 52 high
    // gets 18.
    Image* face = AddImage(o, c.Face, ImageShape::RoundedRectangle, std::min(size.y * 0.5f, 18.0f));
    auto* b = o->AddComponent<Button>();
    b->TargetGraphic = face;
    // The label sits on a child of its own, so it can keep 8 units clear of the left and right
    // edges while the face fills the whole button.
    GameObject* text = MakeFill(e, o, "Text", 8, 0, 8, 0);
    AddText(text, std::move(label), fontSize, c.Label, TextAnchor::MiddleCenter, true);
    return b;
}

Image* MakeBar(Engine& e, GameObject* parent, std::string name, Vec2 anchor, Vec2 position, Vec2 size,
               Vec4 fillColor) {
    GameObject* track = MakeRect(e, parent, std::move(name), anchor, position, size);
    AddImage(track, Palette::Slate, ImageShape::RoundedRectangle, size.y * 0.5f);
    GameObject* fillObject = MakeFill(e, track, "Fill", 3, 3, 3, 3);
    // The fill is inset by 3 on each side, so its radius is 3 less than the track's and the curves
    // stay parallel. A bar 20 high has a track radius of 10 and a fill 14 high with radius 7.
    // Heights must exceed 6 to leave any fill.
    Image* fill = AddImage(fillObject, fillColor, ImageShape::RoundedRectangle, size.y * 0.5f - 3);
    fill->Filled = true;
    fill->Fill = FillMethod::Horizontal;
    // Starts empty; the caller moves the bar through the returned image.
    fill->SetFillAmount(0);
    return fill;
}

Slider* MakeSlider(Engine& e, GameObject* parent, std::string name, Vec2 anchor, Vec2 position, Vec2 size,
                   float minValue, float maxValue, float value) {
    GameObject* o = MakeRect(e, parent, std::move(name), anchor, position, size);
    // Margins of 0.3 above and below leave a track 0.4 of the height, and the radius of 0.2 rounds
    // its ends fully. At a height of 30 the track is 12 high with radius 6.
    GameObject* track = MakeFill(e, o, "Background", 0, size.y * 0.3f, 0, size.y * 0.3f);
    AddImage(track, Palette::Slate, ImageShape::RoundedRectangle, size.y * 0.2f);
    GameObject* fillArea = MakeFill(e, o, "Fill Area", 0, size.y * 0.3f, 0, size.y * 0.3f);
    GameObject* fill = MakeFill(e, fillArea, "Fill");
    AddImage(fill, Palette::Teal, ImageShape::RoundedRectangle, size.y * 0.2f)->RaycastTarget = false;
    GameObject* handleArea = MakeFill(e, o, "Handle Slide Area");
    // The slider stretches its handle over the area's height, so only the width is given here.
    GameObject* handle = MakeRect(e, handleArea, "Handle", {0, 0.5f}, {0, 0}, {size.y, 0}, Center);
    Image* knob = AddImage(handle, Palette::Bone, ImageShape::Circle);
    auto* s = o->AddComponent<Slider>();
    s->FillRect = fill->GetComponent<RectTransform>();
    s->HandleRect = handle->GetComponent<RectTransform>();
    s->TargetGraphic = knob;
    s->MinValue = minValue;
    s->MaxValue = maxValue;
    // Set last, once the range and both rectangles are in place for the value to be shown against.
    s->SetValueWithoutNotify(value);
    return s;
}

GameObject* MakePopupPanel(Engine& e, GameObject* parent, std::string name, std::string title, Vec2 size) {
    GameObject* root = MakeFill(e, parent, std::move(name));
    AddImage(root, Palette::Shade); // swallows presses meant for the screen below
    GameObject* panel = MakeRect(e, root, "Panel", Center, {0, 0}, size);
    AddImage(panel, Palette::Dusk, ImageShape::RoundedRectangle, 24);
    GameObject* band = MakeRect(e, panel, "TitleBand", Top, {0, 0}, {size.x, 72}, Top);
    AddImage(band, Palette::Slate, ImageShape::RoundedRectangle, 24);
    // Taking 140 off the width leaves 70 units free on each side of the centred title, enough for
    // the close button's 52 plus its gap of 16.
    MakeLabel(e, band, "Title", std::move(title), Center, {0, 0}, {size.x - 140, 60}, TextSize::Heading,
              Palette::Bone, TextAnchor::MiddleCenter, true);
    // No handler is connected here and the button is not returned, so the caller must find it
    // under the panel and wire it.
    Button* close =
        MakeButton(e, panel, "CloseBtn", "", TopRight, {-16, -12}, {52, 52}, ButtonStyle::Danger, TextSize::Body);
    // A cross of two bars; the pointer goes through them to the button.
    for (float angle : {45.0f, -45.0f}) {
        GameObject* bar = MakeRect(e, close->Object(), "Cross", Center, {0, 0}, {26, 5});
        bar->SetLocalEulerAngles({0, 0, angle});
        AddImage(bar, Palette::Bone, ImageShape::RoundedRectangle, 2.5f)->RaycastTarget = false;
    }
    // The dimming layer is this panel's parent, so closing the popup means hiding or destroying
    // that parent; acting on the panel alone would leave the shade over the screen.
    return panel;
}

} // namespace content::ui
