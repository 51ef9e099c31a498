// The UI of every active Canvas: lays the trees out, routes touches and typed text to the controls, and
// builds the frame's draw list for the renderer. Works headless; the app adds it with
// engine.AddSystem<UiSystem>().
//
// Layout: a root canvas (a Canvas with no Canvas above it; one further down is a plain part of its
// tree) covers the screen. Each RectTransform is placed in its parent's rectangle by its anchors,
// pivot, AnchoredPosition and SizeDelta, then moved by its object's LocalPosition (x, y in canvas
// units) and scaled about its pivot by its LocalScale (x, y), children included. An object without a
// RectTransform has its parent's rectangle.
//
// Pointer: a touch that begins goes to the topmost graphic that takes the pointer (canvases by
// SortOrder, higher first; within a canvas, later in draw order is on top; an open dropdown list over
// everything), then to the nearest Selectable at or above that graphic's object. A hit with no
// Selectable, or one that is not interactable, swallows the press. While an overlay has taken the input
// (InputState::TakeForOverlay) touches still reach its own controls, which cover the screen; a press the
// game's UI held when the overlay took its finger ends without a click, and typing waits for the game. A
// slider takes the value under the finger along the area its handle slides in (the handle's parent), else the
// slider's own rectangle.
#pragma once

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/FontAtlas.h"
#include "engine/ui/UiPainter.h"
#include "engine/ui/Widgets.h"

#include <string>
#include <vector>

namespace engine {

class UiSystem : public EngineSystem {
public:
    // `atlasSize`: width and height in pixels of the one UI texture.
    explicit UiSystem(FontFiles fonts = {}, int atlasSize = 2048);
    ~UiSystem() override;

    // Lays out for the input's screen size, then routes this frame's touches and typing.
    void AfterInput(Engine& engine) override;
    // Lays out again, so what the frame's behaviours changed is placed before drawing.
    void BeforeRender(Engine& engine) override;

    // Lays out every active canvas tree for a screen of `screenPixels`.
    void Layout(Engine& engine, Vec2 screenPixels);
    // Lays out for `screenPixels` and fills the whole UI of the frame: canvases by SortOrder,
    // depth-first in hierarchy order. Valid until the next call.
    const UiDrawList* BuildDrawList(Engine& engine, Vec2 screenPixels);

    // A graphic that takes the pointer covers the pixel (as of the last layout): gameplay leaves such
    // touches alone.
    bool IsPointerOverUi(Vec2 pixel) const;
    // The text field that takes typed text, or null.
    InputField* FocusedField() const { return focused_.Get(); }

    // The UI's fonts and texture; MeasureText sizes labels for layout code.
    FontAtlas& Fonts() { return fonts_; }

private:
    struct CanvasEntry {
        Canvas* Root;
        std::uint32_t FirstGraphic, EndGraphic; // range of graphics_
    };
    struct GraphicEntry {
        Graphic* Item;
        UiRect Rect;
        Vec2 Unit;    // pixels per canvas unit along x and y
        float Angle;  // radians, counterclockwise on screen: the object's own turn about its z axis
        Vec2 Pivot;   // pixels; what it turns about
        bool Clipped; // under a RectMask: drawn and hit only inside Clip
        UiRect Clip;
    };
    struct Tint {
        const Graphic* Target;
        Vec4 Factor;
    };
    struct Press {
        int Finger;
        Ref<Selectable> Target; // empty: the press was swallowed
        bool Overlay;           // the touch belonged to an overlay that took the input (InputState)
    };

    void FindCanvases(Engine& engine);
    // `clip`: the masks above, or null.
    void LayoutTree(GameObject* object, const UiRect& parentRect, Vec2 parentUnit, bool root,
                    const UiRect* clip);
    void Route(Engine& engine);
    void OnPress(const Touch& touch, bool overlay);
    void OnDrag(const Touch& touch);
    void OnRelease(const Touch& touch, bool ended);
    void TrackFocus();
    void Type(const InputState& input);
    void Focus(InputField* field);
    bool CloseDropdowns();
    void Paint(Engine& engine);
    // The topmost graphic under the pixel that takes the pointer, or null.
    const GraphicEntry* HitTest(Vec2 pixel) const;
    Selectable* SelectableAt(Vec2 pixel) const;
    static Selectable* SelectableAbove(GameObject* object);
    static void SetFromPointer(Slider& slider, Vec2 pixel);
    Press* FindPress(int finger);

    FontAtlas fonts_;
    UiPainter painter_;
    UiDrawList drawList_;
    Vec2 screen_{0, 0};
    bool stale_ = false; // a control's event ran since the last layout
    std::vector<CanvasEntry> canvases_;
    std::vector<GraphicEntry> graphics_;
    std::vector<Selectable*> selectables_;
    std::vector<Widget*> widgets_; // of the object being laid out
    // The frame step and screen size of the last layout before drawing.
    std::uint64_t laidOutFrame_ = ~std::uint64_t{0};
    std::vector<Tint> tints_;
    std::vector<Press> presses_;
    Ref<InputField> focused_;
    std::string edit_;
};

} // namespace engine
