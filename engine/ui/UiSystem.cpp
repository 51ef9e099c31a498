/*
 * Places the UI objects of an engine's canvases on the screen, hands touches and typed text to the
 * controls, and turns the graphics into a draw list. A layout pass walks the canvas trees and
 * records the graphics back to front; painting reads that record forwards and hit testing reads it
 * backwards, so the graphic drawn last is the first to be touched. Code that changes a control
 * sets a stale flag, and the layout is redone before the next touch is handled or the list is
 * drawn. Presses are kept per finger between frames, while the layout record is rebuilt on each
 * pass.
 */
#include "engine/ui/UiSystem.h"

#include "engine/ui/Utf8.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Null gives false, so callers can pass the result of a lookup directly.
bool Usable(const GameObject* o) {
    return o && o->ActiveInHierarchy() && !o->IsDestroying();
}

// Pixels per canvas unit. With a reference of 800 by 600, a screen of 1600 by 600 and a match of
// 0.5, the logs are 1 and 0, their blend is 0.5 and the scale is about 1.41. A screen or reference
// without a positive size gives 1, which keeps the divisions and logarithms below defined.
float CanvasScale(const Canvas& canvas, Vec2 screen) {
    Vec2 reference = canvas.ReferenceResolution;
    if (screen.x <= 0 || screen.y <= 0 || reference.x <= 0 || reference.y <= 0) return 1;
    // Blend in log space, so that matching halfway between a screen twice as wide and one half as
    // high gives 1, not 1.25.
    float logWidth = std::log2(screen.x / reference.x), logHeight = std::log2(screen.y / reference.y);
    return std::exp2(Math::Lerp(logWidth, logHeight, canvas.MatchWidthOrHeight));
}

// The overlap of two rectangles; empty (no width or no height) when they do not meet.
UiRect Intersection(const UiRect& a, const UiRect& b) {
    const float x0 = std::max(a.X, b.X), y0 = std::max(a.Y, b.Y);
    const float x1 = std::min(a.X + a.Width, b.X + b.Width), y1 = std::min(a.Y + a.Height, b.Y + b.Height);
    // Without the clamp, rectangles that miss each other would get a negative size. Spans 0 to 100
    // and 150 to 200 give x0 = 150 and x1 = 100, so the width becomes 0.
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

UiRect Grown(const UiRect& r, float by) {
    return {r.X - by, r.Y - by, r.Width + 2 * by, r.Height + 2 * by};
}

// The comparisons are strict, so rectangles that only share an edge do not overlap. One of zero
// width lying inside the other still counts, which is why Paint tests for an empty clip
// separately.
bool Overlaps(const UiRect& a, const UiRect& b) {
    return a.X < b.X + b.Width && b.X < a.X + a.Width && a.Y < b.Y + b.Height && b.Y < a.Y + a.Height;
}

} // namespace

// The reserved sizes are starting capacities, not limits: they spare the first frames repeated
// growth.
UiSystem::UiSystem(FontFiles fonts, int atlasSize) : fonts_(std::move(fonts), atlasSize) {
    canvases_.reserve(8);
    graphics_.reserve(256);
    selectables_.reserve(64);
    widgets_.reserve(8);
    presses_.reserve(10);
    drawList_.Vertices.reserve(4096);
    drawList_.Indices.reserve(8192);
    drawList_.Commands.reserve(16);
}

UiSystem::~UiSystem() = default;

// ---------------------------------------------------------------------------------------------------------
// Layout

void UiSystem::FindCanvases(Engine& engine) {
    canvases_.clear();
    for (Canvas* canvas : Canvas::All()) {
        GameObject* o = canvas->Object();
        // Canvas::All() can hold canvases of other engines, so each is matched against the one
        // being laid out.
        if (!Usable(o) || &o->GetEngine() != &engine || canvas->IsDestroying()) continue;
        bool nested = false;
        // A canvas below another canvas gets no entry of its own: LayoutTree reaches its object as
        // part of the outer tree.
        for (GameObject* p = o->Parent(); p && !nested; p = p->Parent())
            nested = p->GetComponent<Canvas>() != nullptr;
        if (nested) continue;
        if (auto* list = o->GetComponent<DropdownList>()) {
            // A list whose dropdown went away or was hidden goes with it.
            Dropdown* owner = list->Owner.Get();
            if (owner && owner->IsOpen() && !Usable(owner->Object())) owner->Hide();
            // IsOpen is asked again because Hide may just have run. The last test catches a list
            // that its dropdown no longer points to. A destroyed list gets no entry, so it is
            // neither drawn nor touched after this pass.
            if (!owner || !owner->IsOpen() || owner->list_.Get() != o) {
                engine.Destroy(o);
                continue;
            }
        }
        // By SortOrder, then creation order of the objects; few canvases, and std::stable_sort would
        // allocate.
        auto before = [&](const CanvasEntry& e) {
            const Canvas& c = *e.Root;
            return c.SortOrder < canvas->SortOrder ||
                   (c.SortOrder == canvas->SortOrder && c.Object()->Sequence() < o->Sequence());
        };
        // Insertion from the back: step over the entries that belong after this canvas, then
        // insert. With orders 0 and 5 present, a newer canvas of order 0 passes the 5 and stops
        // behind the older 0. Later entries are drawn on top.
        auto at = canvases_.end();
        while (at != canvases_.begin() && !before(*(at - 1)))
            --at;
        canvases_.insert(at, {canvas, 0, 0});
    }
}

void UiSystem::Layout(Engine& engine, Vec2 screen) {
    screen_ = screen;
    // Cleared before the pass, which brings everything up to date; whatever changes a control
    // afterwards sets it again.
    stale_ = false;
    FindCanvases(engine);
    graphics_.clear();
    selectables_.clear();
    for (CanvasEntry& entry : canvases_) {
        Canvas& canvas = *entry.Root;
        canvas.scaleFactor_ = CanvasScale(canvas, screen);
        canvas.pixelSize_ = screen;
        // The canvas owns the graphics from FirstGraphic up to, not including, EndGraphic. Indices
        // stay valid when graphics_ grows during the walk, where pointers would not.
        entry.FirstGraphic = static_cast<std::uint32_t>(graphics_.size());
        const float s = canvas.scaleFactor_;
        LayoutTree(canvas.Object(), {0, 0, screen.x, screen.y}, {s, s}, true, nullptr);
        entry.EndGraphic = static_cast<std::uint32_t>(graphics_.size());
    }
}

// Places one object, records its widgets, then does the same for its children. Rectangles are in
// screen pixels and a unit is the number of pixels per UI unit on each axis. An object without a
// usable RectTransform passes its parent's rectangle and unit on unchanged.
void UiSystem::LayoutTree(GameObject* object, const UiRect& parentRect, Vec2 parentUnit, bool root,
                          const UiRect* clip) {
    UiRect rect = parentRect;
    Vec2 unit = parentUnit;
    RectTransform* transform = object->GetComponent<RectTransform>();
    if (transform && !transform->IsDestroying()) {
        if (root) {
            // A root canvas is the screen.
            transform->screenRect_ = parentRect;
            transform->size_ = {parentRect.Width / parentUnit.x, parentRect.Height / parentUnit.y};
        } else {
            // A scale of zero makes the unit zero; the size then counts as 0 instead of dividing
            // by zero.
            auto units = [](float pixels, float perUnit) { return perUnit != 0 ? pixels / perUnit : 0.0f; };
            const Vec2 parentSize{units(parentRect.Width, parentUnit.x),
                                  units(parentRect.Height, parentUnit.y)};
            const Vec2 anchorMin = transform->AnchorMin * parentSize,
                       anchorMax = transform->AnchorMax * parentSize;
            // SizeDelta is added to the span between the anchors. In a parent 200 wide, anchors at
            // 0.25 and 0.75 lie at 50 and 150, so a SizeDelta of 20 gives a size of 120.
            const Vec2 size = anchorMax - anchorMin + transform->SizeDelta;
            const Vec3 local = object->LocalPosition();
            const Vec2 pivotAt = anchorMin + (anchorMax - anchorMin) * transform->Pivot +
                                 transform->AnchoredPosition + Vec2{local.x, local.y};
            const Vec3 localScale = object->LocalScale();
            const Vec2 scale{localScale.x, localScale.y};
            // The object scales about its pivot. Continuing with a pivot of 0.5 and no offset,
            // pivotAt is 100 and the corner is 40; at scale 2 the corner moves to -20, and the
            // pivot stays at 100.
            const Vec2 corner = pivotAt - size * transform->Pivot * scale;
            unit = parentUnit * scale;
            // The corner is measured in the parent's units and the size in the object's own, hence
            // the two factors. With a parent at pixel 10, 2 pixels per unit and scale 1, the
            // corner 40 lands at 90 and the size 120 becomes 240 pixels. A negative extent is
            // drawn as 0, while size_ keeps the signed value.
            rect = {parentRect.X + corner.x * parentUnit.x, parentRect.Y + corner.y * parentUnit.y,
                    std::max(0.0f, size.x * unit.x), std::max(0.0f, size.y * unit.y)};
            transform->screenRect_ = rect;
            transform->size_ = size;
        }
    }

    // One cast a component: this runs for every UI object several times a frame.
    widgets_.clear();
    // widgets_ is one buffer shared by the whole recursion. Each call refills it, so it must be
    // finished with before the children are visited.
    for (const auto& component : object->Components())
        if (!component->IsDestroying())
            if (auto* widget = dynamic_cast<Widget*>(component.get())) widgets_.push_back(widget);
    UiRect masked;
    for (Widget* widget : widgets_)
        if (widget->WidgetKind() == Widget::Kind::Mask) {
            // Nested masks narrow each other. The mask is found before any graphic is recorded, so
            // it also cuts graphics on its own object, whatever the component order. Children read
            // `masked` through a pointer into this stack frame, which outlives their calls;
            // graphic entries store a copy.
            masked = clip ? Intersection(*clip, rect) : rect;
            clip = &masked;
            break;
        }
    for (Widget* widget : widgets_) {
        if (widget->WidgetKind() == Widget::Kind::Graphic) {
            auto* graphic = static_cast<Graphic*>(widget);
            // A turn about the object's own z axis (a spinner) turns its drawing about the pivot.
            const Quat q = object->LocalRotation();
            // For a pure z turn, z and w are the sine and cosine of half the angle: a quarter turn
            // has both at about 0.707, atan2 gives 45 degrees and doubling gives 90. Any tilt
            // about x or y yields 0, so the graphic is drawn unturned. The rectangle itself is not
            // turned, nor are the children.
            const float angle =
                std::abs(q.x) < 1e-6f && std::abs(q.y) < 1e-6f ? 2.0f * std::atan2(q.z, q.w) : 0.0f;
            const Vec2 pivot = transform ? transform->Pivot : Vec2{0.5f, 0.5f};
            graphics_.push_back({graphic,
                                 rect,
                                 unit,
                                 angle,
                                 {rect.X + rect.Width * pivot.x, rect.Y + rect.Height * pivot.y},
                                 clip && graphic->Maskable,
                                 clip && graphic->Maskable ? *clip : UiRect{}});
        } else if (widget->WidgetKind() == Widget::Kind::Selectable) {
            auto* selectable = static_cast<Selectable*>(widget);
            selectables_.push_back(selectable);
            // Before the children are placed, so the fill and handle show this pass's value. A range
            // changed under the value holds it inside, without an event: nobody moved the slider.
            if (auto* slider = dynamic_cast<Slider*>(selectable))
                slider->SetValueWithoutNotify(slider->value_);
        }
    }
    // Children come after their parent's graphics, so they are drawn over it. ActiveSelf is enough
    // here because the walk only descends from objects that already passed.
    for (GameObject* child : object->Children())
        if (child->ActiveSelf() && !child->IsDestroying()) LayoutTree(child, rect, unit, false, clip);
}

// Layout goes first so that touches are tested against where the controls are now.
void UiSystem::AfterInput(Engine& engine) {
    Layout(engine, engine.Input().ScreenSize());
    Route(engine);
}

// Places everything again after the frame's updates and notes the frame number, which lets
// BuildDrawList skip a repeat of the same work.
void UiSystem::BeforeRender(Engine& engine) {
    Layout(engine, engine.Input().ScreenSize());
    laidOutFrame_ = engine.Time().Frame;
}

// ---------------------------------------------------------------------------------------------------------
// Pointer and keyboard

const UiSystem::GraphicEntry* UiSystem::HitTest(Vec2 pixel) const {
    // Topmost first: canvases in reverse, then each one's graphics in reverse. The index is
    // decremented after the comparison, so a range of 4 to 7 visits 6, 5, 4 and an empty range
    // visits nothing, without wrapping below zero.
    for (auto c = canvases_.rbegin(); c != canvases_.rend(); ++c)
        for (std::uint32_t i = c->EndGraphic; i-- > c->FirstGraphic;) {
            const GraphicEntry& g = graphics_[i];
            // Usable is asked again since an event may have hidden the object after the layout.
            // The test uses the unturned rectangle, not the drawn outline, so the cut-off corners
            // of a rounded shape still count.
            if (g.Item->RaycastTarget && g.Rect.Contains(pixel) && (!g.Clipped || g.Clip.Contains(pixel)) &&
                Usable(g.Item->Object()))
                return &g;
        }
    return nullptr;
}

// Starts at the object itself, so a touch on a label finds the button around it. A control that
// cannot interact is returned as well, and so hides any control further up.
Selectable* UiSystem::SelectableAbove(GameObject* object) {
    for (GameObject* o = object; o; o = o->Parent())
        for (const auto& component : o->Components())
            if (auto* s = dynamic_cast<Selectable*>(component.get()); s && !s->IsDestroying()) return s;
    return nullptr;
}

Selectable* UiSystem::SelectableAt(Vec2 pixel) const {
    const GraphicEntry* hit = HitTest(pixel);
    return hit ? SelectableAbove(hit->Item->Object()) : nullptr;
}

// True over any raycast target, even one that belongs to no control.
bool UiSystem::IsPointerOverUi(Vec2 pixel) const {
    return HitTest(pixel) != nullptr;
}

// The result points into presses_, so adding or removing a press can invalidate it.
UiSystem::Press* UiSystem::FindPress(int finger) {
    for (Press& p : presses_)
        if (p.Finger == finger) return &p;
    return nullptr;
}

void UiSystem::SetFromPointer(Slider& slider, Vec2 pixel) {
    // Along the area the handle slides in (so the handle stays under the finger), else the area the
    // fill grows in, else the slider itself.
    const RectTransform* area = nullptr;
    // The handle comes first and the first parent found ends the choice, so the fill's parent is
    // asked only if the handle has none.
    for (const RectTransform* part : {slider.HandleRect.Get(), slider.FillRect.Get()}) {
        GameObject* parent = part && part->Object() ? part->Object()->Parent() : nullptr;
        if (!area && parent) area = parent->GetComponent<RectTransform>();
    }
    if (!area) area = slider.Rect();
    if (!area || area->ScreenRect().Width <= 0) return;
    const UiRect& r = area->ScreenRect();
    // For an area starting at 100 and 200 wide, pixel 150 gives 0.25. A finger past either end
    // gives a value below 0 or above 1.
    slider.SetNormalizedValue((pixel.x - r.X) / r.Width);
}

// Makes `field` the one that receives typing; null only takes the focus away. Asking for the
// current field again does nothing unless it lost its own focused state.
void UiSystem::Focus(InputField* field) {
    if (focused_.Get() == field) {
        if (field && !field->IsFocused()) field->Focus();
        return;
    }
    InputField* old = focused_.Get();
    // Replaced before Blur and Focus run, so anything they trigger already finds the new field
    // here.
    focused_ = field;
    if (old) old->Blur();
    if (field) field->Focus();
    stale_ = true;
}

void UiSystem::TrackFocus() {
    // Fields focused or blurred by game code since the last frame.
    InputField* current = focused_.Get();
    // Also drops a field that can no longer interact, so typing stops reaching it.
    if (current && (!current->IsFocused() || !current->CanInteract())) {
        focused_.Reset();
        current->Blur();
        current = nullptr;
        stale_ = true;
    }
    // Each newly focused field goes through Focus, which blurs the one before. If several were
    // focused at once, the last in layout order wins.
    for (Selectable* s : selectables_)
        if (auto* field = dynamic_cast<InputField*>(s); field && field != current && field->IsFocused()) {
            Focus(field);
            current = field;
        }
}

void UiSystem::Type(const InputState& input) {
    InputField* field = focused_.Get();
    if (!field) return;
    const std::string& typed = input.TypedText();
    if (!typed.empty()) {
        edit_ = field->GetText();
        edit_ += typed;
        field->SetText(edit_);
        stale_ = true;
    }
    // The text is read again because typed characters may just have been set: with "ab" in the
    // field, "c" and Backspace in one frame end at "ab".
    if (input.GetKeyDown(Key::Backspace) && !field->GetText().empty()) {
        edit_ = field->GetText();
        Utf8::PopBack(edit_);
        field->SetText(edit_);
        stale_ = true;
    }
    if (input.GetKeyDown(Key::Return)) {
        focused_.Reset();
        field->Blur();
        stale_ = true;
    }
}

// Tells OnPress whether anything was closed, so that it can swallow the press. The list objects
// themselves are destroyed by FindCanvases once their owner is no longer open.
bool UiSystem::CloseDropdowns() {
    bool closed = false;
    for (const CanvasEntry& c : canvases_)
        if (auto* list = c.Root->Object()->GetComponent<DropdownList>())
            if (Dropdown* owner = list->Owner.Get(); owner && owner->IsOpen()) {
                owner->Hide();
                closed = true;
            }
    if (closed) stale_ = true;
    return closed;
}

void UiSystem::OnPress(const Touch& touch, bool overlay) {
    const GraphicEntry* hit = HitTest(touch.Position);
    GameObject* hitObject = hit ? hit->Item->Object() : nullptr;
    Selectable* target = hitObject ? SelectableAbove(hitObject) : nullptr;
    const bool inList = hitObject && hitObject->Root()->GetComponent<DropdownList>();
    // Recorded before any early return, with no target. Such a finger stays known until it lifts,
    // but its drags and release do nothing.
    presses_.push_back({touch.FingerId, nullptr, overlay});

    // A press on the focused field itself keeps the focus; one anywhere else, including empty
    // space, ends it.
    if (focused_ && focused_.Get() != target) Focus(nullptr);
    // An open list takes the whole screen: a press outside it only closes it.
    if (!inList && CloseDropdowns()) return;
    if (!target || !target->CanInteract()) return;

    // A field reacts to the press itself and is not stored as the target, so moving or lifting the
    // finger has no further effect on it.
    if (auto* field = dynamic_cast<InputField*>(target)) {
        Focus(field);
        return;
    }
    presses_.back().Target = target;
    target->pressed_ = true;
    // The value jumps to the finger at once, before any drag.
    if (auto* slider = dynamic_cast<Slider*>(target)) {
        SetFromPointer(*slider, touch.Position);
        stale_ = true;
    }
}

void UiSystem::OnDrag(const Touch& touch) {
    Press* press = FindPress(touch.FingerId);
    Selectable* target = press ? press->Target.Get() : nullptr;
    if (!target) return;
    // The target is dropped for good: should the control become usable again, this finger must
    // press anew to act on it.
    if (!target->CanInteract()) {
        target->pressed_ = false;
        press->Target.Reset();
        return;
    }
    // A slider keeps following the finger even when it leaves the control, unlike the others.
    if (auto* slider = dynamic_cast<Slider*>(target)) {
        SetFromPointer(*slider, touch.Position);
        stale_ = true;
    } else {
        // Shown pressed only while the finger is over it.
        target->pressed_ = SelectableAt(touch.Position) == target;
    }
}

void UiSystem::OnRelease(const Touch& touch, bool ended) {
    Press* press = FindPress(touch.FingerId);
    if (!press) return;
    // Copied first, because the last press is moved over this one. The entry is gone before any
    // control's event runs.
    Ref<Selectable> held = press->Target;
    *press = presses_.back();
    presses_.pop_back();
    Selectable* target = held.Get();
    if (!target) return;
    target->pressed_ = false;
    // A cancelled touch only clears the pressed look; it neither clicks nor moves a slider.
    if (!ended || !target->CanInteract()) return;
    if (auto* slider = dynamic_cast<Slider*>(target)) {
        SetFromPointer(*slider, touch.Position);
        stale_ = true;
        return;
    }
    // A click needs the finger to lift over the control it pressed. Sliding off and back again
    // still counts.
    if (SelectableAt(touch.Position) != target) return;
    if (auto* button = dynamic_cast<Button*>(target)) {
        button->Press();
        stale_ = true;
    } else if (auto* toggle = dynamic_cast<Toggle*>(target)) {
        toggle->Press();
        stale_ = true;
    } else if (auto* dropdown = dynamic_cast<Dropdown*>(target)) {
        dropdown->Show();
        stale_ = true;
    }
}

// Cleans up old presses, then handles the keyboard, then the touches in order.
void UiSystem::Route(Engine& engine) {
    InputState& input = engine.Input();
    const std::vector<Touch>& touches = input.AllTouches();
    // Presses whose finger is gone without an end (input reset), whose control went away, or whose finger
    // an overlay took over.
    for (std::size_t i = presses_.size(); i-- > 0;) {
        // The walk runs backwards because removal moves the last press into the gap: removing
        // entry 1 of 3 puts entry 2 there, which was already checked.
        Press& p = presses_[i];
        bool fingerDown = std::any_of(touches.begin(), touches.end(),
                                      [&](const Touch& t) { return t.FingerId == p.Finger; });
        Selectable* target = p.Target.Get();
        if (fingerDown && (!target || target->CanInteract()) && p.Overlay == input.IsOverlayTouch(p.Finger))
            continue;
        // No release will arrive for this press, so the control would otherwise stay shown as
        // pressed.
        if (target) target->pressed_ = false;
        p = presses_.back();
        presses_.pop_back();
    }
    // Before Type, so that this frame's characters go to the field that game code has just
    // focused.
    TrackFocus();
    Type(input);
    for (const Touch& touch : touches) {
        // An earlier touch in this loop may have opened a list or moved a handle; this one must be
        // tested against the new placement.
        if (stale_) Layout(engine, screen_);
        switch (touch.Phase) {
        case TouchPhase::Began:
            // A finger that goes down again without an end seen here starts afresh.
            if (FindPress(touch.FingerId)) OnRelease(touch, false);
            OnPress(touch, input.IsOverlayTouch(touch.FingerId));
            break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            OnDrag(touch);
            break;
        case TouchPhase::Ended:
            OnRelease(touch, true);
            break;
        case TouchPhase::Canceled:
            OnRelease(touch, false);
            break;
        }
    }
    if (stale_) Layout(engine, screen_);
}

// ---------------------------------------------------------------------------------------------------------
// Drawing

const UiDrawList* UiSystem::BuildDrawList(Engine& engine, Vec2 screenPixels) {
    // Drawing right after this step's last layout, for the same screen and with no control's event
    // since, finds everything where that layout put it.
    if (laidOutFrame_ != engine.Time().Frame || screenPixels != screen_ || stale_)
        Layout(engine, screenPixels);
    // A value no frame number reaches, so a second call in the same frame lays out again.
    laidOutFrame_ = ~std::uint64_t{0};
    fonts_.BeginFrame();
    // A full atlas is cleared while drawing, which spoils the glyphs already written: draw again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A changed generation means the atlas was cleared during Paint. The second result is kept
        // whatever happens, which bounds the work when the glyphs do not fit together.
        std::uint64_t generation = fonts_.Generation();
        Paint(engine);
        if (fonts_.Generation() == generation) break;
    }
    fonts_.EndFrame();
    // The list belongs to this object and is overwritten by the next call.
    return &drawList_;
}

void UiSystem::Paint(Engine& engine) {
    // Starting from empty is what lets BuildDrawList paint twice without doubling the output.
    drawList_.Clear();
    painter_.Begin(drawList_, fonts_);
    const InputField* focused = focused_.Get();
    const Text* caretText = focused && focused->IsFocused() ? focused->TextComponent.Get() : nullptr;
    // The caret blinks twice a second, in real time.
    const bool caretOn = std::fmod(engine.Time().RealTime, 1.0) < 0.5;

    // The graphics to tint for pressed or disabled controls. Disabled wins when both hold, and a
    // graphic targeted by several such controls is multiplied by each factor.
    tints_.clear();
    for (const Selectable* s : selectables_)
        if (const Graphic* target = s->TargetGraphic.Get(); target && (!s->Interactable || s->pressed_))
            tints_.push_back({target, s->Interactable ? s->PressedTint : s->DisabledTint});

    const UiRect screenArea{0, 0, screen_.x, screen_.y};
    for (const CanvasEntry& c : canvases_)
        for (std::uint32_t i = c.FirstGraphic; i < c.EndGraphic; ++i) {
            const GraphicEntry& entry = graphics_[i];
            const Graphic* g = entry.Item;
            const auto* image = dynamic_cast<const Image*>(g);
            const bool turned = std::abs(entry.Angle) > 1e-6f;
            if (entry.Clipped && (entry.Clip.Width <= 0 || entry.Clip.Height <= 0)) continue;
            // A shape wholly off the screen or outside its mask is left out (its soft rim reaches a
            // pixel past its rectangle). A turned one reaches further, and text may run past its
            // rectangle: those are left to the cut.
            if (!turned && image &&
                (!Overlaps(screenArea, Grown(entry.Rect, 2)) ||
                 (entry.Clipped && !Overlaps(entry.Clip, Grown(entry.Rect, 2)))))
                continue;
            painter_.SetClip(entry.Clipped ? &entry.Clip : nullptr);
            Vec4 color = g->Color;
            for (const Tint& t : tints_)
                if (t.Target == g) color *= t.Factor;
            // Corner and ring sizes are single numbers, so under uneven scaling they follow the
            // smaller unit: a radius of 10 at units 2 and 3 becomes 20 pixels.
            const float unit = std::min(entry.Unit.x, entry.Unit.y);
            // Marks where this graphic's vertices begin, so the turn below leaves earlier ones
            // alone. An index survives growth of the vertex array.
            const size_t firstVertex = drawList_.Vertices.size();
            if (image) {
                UiShape shape{image->Shape, image->CornerRadius * unit, image->RingThickness * unit};
                UiFill fill{image->Fill, image->FillAmount()};
                painter_.Shape(entry.Rect, shape, color, image->Picture.get(),
                               image->Filled ? &fill : nullptr);
            } else if (auto* text = dynamic_cast<const Text*>(g)) {
                UiTextStyle style;
                // Text height follows the vertical unit: size 16 at 1.5 gives 24 pixels. Tiny
                // scales are held at 1 pixel.
                style.PixelSize = std::max(1, static_cast<int>(std::lround(text->FontSize * entry.Unit.y)));
                style.Bold = text->Bold;
                style.Alignment = text->Alignment;
                style.Wrap = text->Wrap;
                style.Caret = text == caretText && caretOn;
                painter_.Text(entry.Rect, text->GetText(), style, color);
            }
            if (turned) {
                // Rotates the finished positions about the pivot in screen space; a quarter turn
                // takes the offset (10, 0) to (0, 10). Colours and texture coordinates stay as
                // they are.
                const float c = std::cos(entry.Angle), sn = std::sin(entry.Angle);
                for (size_t v = firstVertex; v < drawList_.Vertices.size(); ++v) {
                    Vec2 d = drawList_.Vertices[v].Position - entry.Pivot;
                    drawList_.Vertices[v].Position =
                        entry.Pivot + Vec2{d.x * c - d.y * sn, d.x * sn + d.y * c};
                }
            }
        }
}

} // namespace engine
