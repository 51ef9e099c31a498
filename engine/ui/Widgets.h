// UI widgets as components on scene objects under a Canvas. Showing and hiding a widget is activating
// and deactivating its object. Sizes and positions are in canvas units (the canvas's reference
// resolution); the canvas scale turns them into screen pixels. Screen pixels count from the bottom-left.
#pragma once

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/geometry/Texture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// A rectangle: x, y of the bottom-left corner, width and height.
struct UiRect {
    float X = 0, Y = 0, Width = 0, Height = 0;
    bool Contains(Vec2 p) const { return p.x >= X && p.x <= X + Width && p.y >= Y && p.y <= Y + Height; }
};

// Where a UI object sits in its parent's rectangle. The anchors are fractions of the parent's rectangle
// (0,0 bottom-left, 1,1 top-right); with both anchors at one point the object has SizeDelta as its size
// and its Pivot placed at AnchoredPosition from that point. With anchors apart, the object stretches:
// its size is the anchors' span plus SizeDelta.
class RectTransform : public Component {
public:
    Vec2 AnchorMin{0.5f, 0.5f};
    Vec2 AnchorMax{0.5f, 0.5f};
    Vec2 Pivot{0.5f, 0.5f};
    Vec2 AnchoredPosition{0, 0};
    Vec2 SizeDelta{100, 100};

    // Shortcuts for the common layouts.
    void SetAnchored(Vec2 anchor, Vec2 position, Vec2 size, Vec2 pivot = {0.5f, 0.5f});
    void Stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);

    // Results of the last layout: the rectangle in screen pixels and in canvas units.
    const UiRect& ScreenRect() const { return screenRect_; }
    Vec2 Size() const { return size_; }

private:
    friend class UiSystem;
    UiRect screenRect_;
    Vec2 size_{0, 0};
};

// The root of a UI tree. Its rectangle is the whole screen; the scale factor makes the reference
// resolution fit the screen, blending between matching the width (0) and the height (1).
class Canvas : public Component {
public:
    Canvas();
    ~Canvas() override;
    // Every Canvas component alive, in the order they were made (of any engine, attached or not).
    static const std::vector<Canvas*>& All();

    Vec2 ReferenceResolution{1280, 720};
    float MatchWidthOrHeight = 0.5f;
    int SortOrder = 0; // higher canvases draw over lower ones and get the pointer first

    float ScaleFactor() const { return scaleFactor_; }
    // Width of the screen in pixels at the last layout.
    float PixelWidth() const { return pixelSize_.x; }
    Vec2 PixelSize() const { return pixelSize_; }

private:
    friend class UiSystem;
    float scaleFactor_ = 1;
    Vec2 pixelSize_{0, 0};
};

// Base of every widget: something on a UI object.
class Widget : public Component {
public:
    RectTransform* Rect() const { return Object() ? Object()->GetComponent<RectTransform>() : nullptr; }

    // What the layout treats it as, without a cast for each kind on every component of every frame.
    enum class Kind { Other, Graphic, Selectable, Mask };
    Kind WidgetKind() const { return kind_; }

protected:
    explicit Widget(Kind kind = Kind::Other) : kind_(kind) {}

private:
    Kind kind_;
};

// Cuts what its object and everything below it draw to its rectangle (masks inside masks cut to the
// overlap), for a panel that things slide through. The pointer is cut the same way: a graphic takes no
// touch outside the mask. A graphic wholly outside is not drawn at all. A graphic that is not Maskable
// is left whole.
class RectMask : public Widget {
public:
    RectMask() : Widget(Kind::Mask) {}
};

// A widget that draws: a colour, and whether the pointer can hit it (a hit graphic blocks what lies
// under it; its nearest control up the hierarchy receives the press).
class Graphic : public Widget {
public:
    Graphic() : Widget(Kind::Graphic) {}
    Vec4 Color{1, 1, 1, 1};
    bool RaycastTarget = true;
    bool Maskable = true; // false: drawn and hit whole under a RectMask, as if there were none
};

enum class ImageShape { Rectangle, RoundedRectangle, Circle, Ring };
enum class FillMethod { Horizontal, Vertical, Radial360 };

// A coloured shape or a picture. A filled image shows only FillAmount of itself: from the left (or the
// bottom, or clockwise from the top for Radial360).
class Image : public Graphic {
public:
    ImageShape Shape = ImageShape::Rectangle;
    float CornerRadius = 12;          // canvas units, for RoundedRectangle
    float RingThickness = 6;          // canvas units, for Ring
    std::shared_ptr<Texture> Picture; // optional; drawn over the whole rectangle, tinted by Color
    bool Filled = false;
    FillMethod Fill = FillMethod::Horizontal;

    float FillAmount() const { return fillAmount_; }
    // Held within 0 to 1 (NaN reads as 0).
    void SetFillAmount(float amount);

private:
    float fillAmount_ = 1;
};

// clang-format off
enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight
};
// clang-format on

// UTF-8 text in the DejaVu fonts, wrapped at word boundaries to its rectangle's width.
class Text : public Graphic {
public:
    Text() { RaycastTarget = false; }
    const std::string& GetText() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }
    float FontSize = 28; // canvas units
    bool Bold = false;
    TextAnchor Alignment = TextAnchor::MiddleCenter;
    bool Wrap = true;

private:
    std::string text_;
};

// Base of the controls that take the pointer: interactable, with a tinted look while pressed and a
// visible disabled state (TargetGraphic tinted by DisabledTint).
class Selectable : public Widget {
public:
    Selectable() : Widget(Kind::Selectable) {}
    bool Interactable = true;
    Ref<Graphic> TargetGraphic;
    Vec4 PressedTint{0.78f, 0.78f, 0.78f, 1};
    Vec4 DisabledTint{0.55f, 0.55f, 0.55f, 0.5f};
    bool CanInteract() const { return Interactable && Object() && Object()->ActiveInHierarchy(); }
    bool IsPressed() const { return pressed_; }

private:
    friend class UiSystem;
    bool pressed_ = false;
};

// Raises OnClick when pressed and released over it while interactable, at most once per frame step:
// fingers released over it together (two thumbs on one button) make one click, so a control that pays
// pays once for them. A control that must act once for longer (it leaves its scene) guards itself.
class Button : public Selectable {
public:
    OwnedEvent<Button> OnClick;
    // What a click does; false (and no event) when it cannot be pressed now or has clicked already in
    // this frame step (the engine's frame count).
    bool Press();
    bool CanPress() const;

private:
    std::uint64_t clickedFrame_ = UINT64_MAX;
};

// An on/off switch: a click (press and release over it while interactable) flips it and raises
// OnValueChanged with the new state.
class Toggle : public Selectable {
public:
    OwnedEvent<Toggle, bool> OnValueChanged;

    bool IsOn() const { return isOn_; }
    // Raises OnValueChanged when the state changed.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on) { isOn_ = on; }
    // What a click does; false (and no change) when it cannot be pressed now.
    bool Press();

private:
    bool isOn_ = false;
};

// A value between MinValue and MaxValue, set by dragging along its rectangle. FillRect stretches from
// the left to the value; HandleRect sits at the value. With MinValue above MaxValue it runs backwards
// (MinValue at the left still).
class Slider : public Selectable {
public:
    float MinValue = 0;
    float MaxValue = 1;
    bool WholeNumbers = false;
    Ref<RectTransform> FillRect;
    Ref<RectTransform> HandleRect;
    OwnedEvent<Slider, float> OnValueChanged;

    float Value() const { return value_; }
    // Clamped to the range (and rounded when WholeNumbers); raises OnValueChanged when it changed.
    void SetValue(float value);
    void SetValueWithoutNotify(float value);
    // Value as a fraction 0..1 of the way from MinValue to MaxValue; 0 when they are equal.
    float NormalizedValue() const;
    void SetNormalizedValue(float fraction);

private:
    friend class UiSystem;
    float Clamp(float v) const;
    // Places FillRect and HandleRect at the value.
    void UpdateVisuals();
    float value_ = 0;
};

// Shows one of its options; a tap (press and release over it) opens the list of options over
// everything else, a tap on an option chooses it, a press anywhere else closes the list and does
// nothing more.
class Dropdown : public Selectable {
public:
    std::vector<std::string> Options;
    Ref<Text> CaptionText; // shows the chosen option; the list's labels take its size and colour
    OwnedEvent<Dropdown, int> OnValueChanged;
    // Look of the open list: its rows, and the row of the chosen option.
    Vec4 ItemColor{0.176f, 0.212f, 0.267f, 1};
    Vec4 SelectedItemColor{0.149f, 0.616f, 0.584f, 1};

    int Value() const { return value_; }
    // Clamped to the options; raises OnValueChanged when it changed. Updates the caption.
    void SetValue(int value);
    void SetValueWithoutNotify(int value);
    void RefreshShownValue();
    // The list is showing (a scene load that took only the list closes it too).
    bool IsOpen() const { return open_ && list_ != nullptr; }
    // Builds the list under the dropdown (above it when there is no room below) as a canvas of its
    // own, sorted over every other: one row per option (Image, Button, child Text). Needs the
    // dropdown laid out inside a Canvas.
    void Show();
    // Destroys the list (at the end of the frame step).
    void Hide();
    // Sort order of an open list's canvas.
    static constexpr int ListSortOrder = 1 << 30;

private:
    friend class UiSystem;
    int value_ = 0;
    bool open_ = false;
    Ref<GameObject> list_;
};

// Marks the root of an open dropdown list, for the UI system to find its owner.
class DropdownList : public Component {
public:
    Ref<Dropdown> Owner;
};

enum class InputContentType { Standard, IntegerNumber };

// A one-line text field: a press focuses it, typing edits it, Return or a press elsewhere ends the edit
// (OnEndEdit). Standard drops control characters and malformed UTF-8; IntegerNumber keeps an optional
// leading minus sign and digits only. TextComponent shows the text, Placeholder is active while it is
// empty.
class InputField : public Selectable {
public:
    InputContentType ContentType = InputContentType::Standard;
    int CharacterLimit = 0; // 0: no limit
    Ref<Text> TextComponent;
    Ref<Text> Placeholder; // shown while the text is empty
    OwnedEvent<InputField, const std::string&> OnValueChanged;
    OwnedEvent<InputField, const std::string&> OnEndEdit;

    const std::string& GetText() const { return text_; }
    // Filtered by the content type and limit; raises OnValueChanged when it changed.
    void SetText(std::string text);
    void SetTextWithoutNotify(std::string text);
    bool IsFocused() const { return focused_; }
    // Takes typed text from the next frame step's input on; the UI system blurs any other focused field.
    void Focus();
    // Ends the edit: OnEndEdit with the text, if it was focused.
    void Blur();

private:
    friend class UiSystem;
    std::string Filter(const std::string& text) const;
    // Shows the text in TextComponent and the placeholder when it is empty.
    void RefreshShown();
    std::string text_;
    bool focused_ = false;
};

} // namespace engine
