/*
 * Drives the moving parts of the play screen: the zoom slider's drag, the clip icons' layout, the
 * frame around a camera's picture, a square fit and the fading blood. The UI components read their
 * references anew on each run and write the result as anchors, pivots and sizes, and they do
 * nothing where a needed reference is missing. VerticalSlider reads the touches itself and passes
 * them to its Slider, whose value then decides what Refresh draws.
 */
#include "content/play/PlayWidgets.h"

#include "engine/input/Input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace content::play {

using namespace engine;

// ---------------------------------------------------------------------------------------------------------
// VerticalSlider

void VerticalSlider::OnUpdate() {
    Slider* slider = Target.Get();
    RectTransform* track = Track.Get();
    if (!slider || !track) return;
    const InputState& input = Object()->GetEngine().Input();
    const RectTransform* own = slider->Rect();
    for (const Touch& t : input.Touches()) {
        // A finger is taken only if it begins on the slider. After that it keeps control even
        // outside the rectangle, and other fingers are ignored until it lifts.
        if (finger_ == NoFinger && t.Phase == TouchPhase::Began && own && slider->CanInteract() &&
            own->ScreenRect().Contains(t.Position))
            finger_ = t.FingerId;
        if (t.FingerId != finger_) continue;
        if (t.Phase == TouchPhase::Ended || t.Phase == TouchPhase::Canceled) {
            finger_ = NoFinger;
            continue;
        }
        const UiRect& r = track->ScreenRect();
        // The track's lower end gives 0 and its upper end 1: with Y at 100 and a height of 300, a
        // touch at 250 gives 0.5. The height test prevents a division by zero.
        if (r.Height > 0 && slider->CanInteract()) slider->SetNormalizedValue((t.Position.y - r.Y) / r.Height);
    }
    // A finger the input no longer lists (a reset, a scene of inputs cleared) lets go.
    if (finger_ != NoFinger &&
        std::none_of(input.Touches().begin(), input.Touches().end(),
                     [this](const Touch& t) { return t.FingerId == finger_; }))
        finger_ = NoFinger;
    // Comparing with the value last drawn also catches changes made by other code, not just by the
    // drag.
    if (slider->Value() != shown_) Refresh();
}

void VerticalSlider::Refresh() {
    Slider* slider = Target.Get();
    if (!slider) return;
    shown_ = slider->Value();
    const float t = slider->NormalizedValue();
    if (RectTransform* fill = Fill.Get()) {
        // Only anchors move, so the fill follows any track height: at t = 0.5 it covers the lower
        // half.
        fill->AnchorMin = {0, 0};
        fill->AnchorMax = {1, t};
    }
    if (RectTransform* handle = Handle.Get()) {
        handle->AnchorMin = {0.5f, t};
        handle->AnchorMax = {0.5f, t};
        handle->AnchoredPosition = {0, 0};
    }
    if (Text* readout = Readout.Get()) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%.1fx", static_cast<double>(shown_));
        readout->SetText(buffer);
    }
}

// ---------------------------------------------------------------------------------------------------------
// IconRow

void IconRow::Arrange() {
    const auto& children = Object()->Children();
    const int n = static_cast<int>(children.size());
    // A PerRow of zero or less counts as 1, since it is a divisor below.
    const int perRow = std::max(1, PerRow);
    const int inFirstRow = std::min(n, perRow);
    for (int i = 0; i < n; ++i) {
        RectTransform* r = children[static_cast<size_t>(i)]->GetComponent<RectTransform>();
        if (!r) continue;
        const int row = i / perRow, column = i % perRow;
        // Every row is as long as the first and ends at the right edge.
        const int fromRight = inFirstRow - 1 - column;
        r->AnchorMin = r->AnchorMax = {1, 0};
        r->Pivot = {1, 0};
        r->SizeDelta = IconSize;
        // With 18 icons of 16 x 48, a gap of 6 and 15 per row, icon 0 sits at -14 * 22 = -308 and
        // icon 14 at 0. Icon 15 starts the second row at -308, 54 higher, so an incomplete row
        // leaves its right end free.
        r->AnchoredPosition = {-fromRight * (IconSize.x + Gap), row * (IconSize.y + Gap)};
    }
    RectTransform* backing = Backing.Get();
    RectTransform* own = Object()->GetComponent<RectTransform>();
    if (!backing || !own) return;
    const bool any = n > 0;
    if (backing->Object()->ActiveSelf() != any) backing->Object()->SetActive(any);
    if (!any) return;
    // Rounds up, so 18 icons at 15 per row make 2 rows.
    const int rows = (n + perRow - 1) / perRow;
    const Vec2 size{inFirstRow * IconSize.x + (inFirstRow - 1) * Gap, rows * IconSize.y + (rows - 1) * Gap};
    // The rows' bottom-right corner, in the parent's frame, is the holder's (both sit at the same anchor).
    backing->AnchorMin = own->AnchorMin;
    backing->AnchorMax = own->AnchorMax;
    backing->Pivot = {1, 0};
    // Goes from the holder's pivot to its bottom-right corner. SizeDelta serves as the size here,
    // which holds only while the holder's two anchors coincide.
    const Vec2 corner = own->AnchoredPosition + Vec2((1 - own->Pivot.x) * own->SizeDelta.x, -own->Pivot.y * own->SizeDelta.y);
    // Moving out by Padding and growing by twice that leaves an equal margin on all four sides.
    backing->AnchoredPosition = corner + Vec2(Padding, -Padding);
    backing->SizeDelta = size + Vec2(2 * Padding, 2 * Padding);
}

// ---------------------------------------------------------------------------------------------------------
// CameraFrame

void CameraFrame::OnUpdate() {
    const Camera* camera = Source.Get();
    const bool shown = camera && camera->Enabled && camera->Object() && camera->Object()->ActiveInHierarchy();
    if (GameObject* border = Object()->Find("Border"); border && border->ActiveSelf() != shown)
        border->SetActive(shown);
    RectTransform* r = Object()->GetComponent<RectTransform>();
    if (!camera || !r) return;
    const ViewRect& v = camera->Viewport;
    // The viewport's fractions become anchors directly, so the parent has to span the same area as
    // the viewport. This also runs while the border is hidden, which puts the frame in place
    // before it shows.
    r->AnchorMin = {v.X, v.Y};
    r->AnchorMax = {v.X + v.Width, v.Y + v.Height};
    r->Pivot = {0.5f, 0.5f};
    r->AnchoredPosition = {0, 0};
    r->SizeDelta = {2 * Thickness, 2 * Thickness};
}

// ---------------------------------------------------------------------------------------------------------
// FitSquare

void FitSquare::OnUpdate() {
    RectTransform* r = Object()->GetComponent<RectTransform>();
    GameObject* parent = Object()->Parent();
    RectTransform* area = parent ? parent->GetComponent<RectTransform>() : nullptr;
    if (!r || !area) return;
    const float side = area->Size().y;
    // Without a height yet, the previous size is kept.
    if (side <= 0) return;
    r->AnchorMin = r->AnchorMax = {0.5f, 0.5f};
    r->Pivot = {0.5f, 0.5f};
    r->AnchoredPosition = {0, 0};
    r->SizeDelta = {side, side};
}

// ---------------------------------------------------------------------------------------------------------
// BloodSplash

void BloodSplash::OnCreate() {
    for (MeshRenderer* m : Object()->GetComponentsInChildren<MeshRenderer>(true)) {
        if (!m->MaterialData) continue;
        // These pointers own nothing: the renderers must keep their materials for as long as the
        // splash lives.
        materials_.push_back(m->MaterialData.get());
        alphas_.push_back(m->MaterialData->Color.a);
    }
}

void BloodSplash::OnUpdate() {
    Age += Object()->GetEngine().Time().DeltaTime;
    // A lifetime of zero or less ends the splash at its first update, before the division below.
    const float life = Lifetime > 0 ? Lifetime : 0;
    if (Age >= life) {
        Object()->GetEngine().Destroy(Object());
        return;
    }
    // Opaque for the first third, then fading out.
    const float fade = std::clamp((life - Age) / (life * (2.0f / 3.0f)), 0.0f, 1.0f);
    for (size_t i = 0; i < materials_.size(); ++i)
        materials_[i]->Color.a = alphas_[i] * fade;
}

} // namespace content::play
