/*
 * Applies changes to the state behind the UI controls: a new value is clamped or filtered, stored,
 * and pushed into the linked visuals. The notifying setters raise their event last, so a handler
 * sees state and visuals that already agree. Visuals change only through anchors, texts and active
 * flags; screen rectangles come from the last layout. An open dropdown list is a tree of ordinary
 * objects on its own canvas, whose row buttons call back into the dropdown.
 */
#include "engine/ui/Widgets.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/ui/Utf8.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// The UI system walks these instead of every scene object to find its canvases. Never freed, so a
// canvas that outlives static destruction still finds it.
std::vector<Canvas*>& LiveCanvases() {
    static auto* canvases = new std::vector<Canvas*>();
    return *canvases;
}
} // namespace

Canvas::Canvas() {
    LiveCanvases().push_back(this);
}

Canvas::~Canvas() {
    std::erase(LiveCanvases(), this);
}

// The live list itself, not a copy: making or destroying a canvas while looping over it
// invalidates the iterators.
const std::vector<Canvas*>& Canvas::All() {
    return LiveCanvases();
}

void RectTransform::SetAnchored(Vec2 anchor, Vec2 position, Vec2 size, Vec2 pivot) {
    AnchorMin = AnchorMax = anchor;
    AnchoredPosition = position;
    SizeDelta = size;
    Pivot = pivot;
}

void RectTransform::Stretch(float left, float bottom, float right, float top) {
    AnchorMin = {0, 0};
    AnchorMax = {1, 1};
    Pivot = {0.5f, 0.5f};
    // The pivot sits halfway between the insets' edges, so shift by half their difference.
    AnchoredPosition = {(left - right) * 0.5f, (bottom - top) * 0.5f};
    // Insets 10 left and 30 right in a parent 200 wide give SizeDelta.x -40 and a shift of -10, so
    // the object spans 10 to 170.
    SizeDelta = {-(left + right), -(bottom + top)};
}

void Image::SetFillAmount(float amount) {
    fillAmount_ = std::isnan(amount) ? 0 : Math::Clamp01(amount);
}

bool Button::CanPress() const {
    // CanInteract comes first because it proves Object() is not null. clickedFrame_ starts at
    // UINT64_MAX, so a new button is not taken as already clicked.
    return CanInteract() && clickedFrame_ != Object()->GetEngine().Time().Frame;
}

bool Button::Press() {
    if (!CanPress()) return false;
    // Recorded before the event, so a handler that presses this button again in the same frame
    // step gets false instead of recursing.
    clickedFrame_ = Object()->GetEngine().Time().Frame;
    OnClick.Raise();
    return true;
}

void Toggle::SetIsOn(bool on) {
    if (on == isOn_) return;
    isOn_ = on;
    OnValueChanged.Raise(on);
}

bool Toggle::Press() {
    if (!CanInteract()) return false;
    SetIsOn(!isOn_);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Slider

float Slider::Clamp(float v) const {
    // The ends are sorted because std::clamp needs low <= high and MinValue may be the larger.
    // With WholeNumbers and a range of 0.5 to 2.5, 2.5 rounds to 3 and is pulled back to 2.
    float lo = std::min(MinValue, MaxValue), hi = std::max(MinValue, MaxValue);
    if (std::isnan(v)) v = MinValue;
    v = std::clamp(v, lo, hi);
    // Rounding can step outside a range whose ends are not whole.
    if (WholeNumbers) v = std::clamp(std::round(v), std::ceil(lo), std::max(std::ceil(lo), std::floor(hi)));
    return v;
}

void Slider::SetValue(float value) {
    float v = Clamp(value);
    // Compared with the clamped value, so dragging past an end raises nothing more. The visuals
    // are refreshed even when unchanged, which picks up an edited range.
    bool changed = v != value_;
    value_ = v;
    UpdateVisuals();
    if (changed) OnValueChanged.Raise(v);
}

void Slider::SetValueWithoutNotify(float value) {
    value_ = Clamp(value);
    UpdateVisuals();
}

float Slider::NormalizedValue() const {
    if (MinValue == MaxValue) return 0;
    // Also right for a backwards range: from 10 to 0, the value 7.5 gives -2.5 / -10 = 0.25.
    return Math::Clamp01((value_ - MinValue) / (MaxValue - MinValue));
}

void Slider::SetNormalizedValue(float fraction) {
    if (std::isnan(fraction)) fraction = 0;
    SetValue(MinValue + (MaxValue - MinValue) * Math::Clamp01(fraction));
}

void Slider::UpdateVisuals() {
    // Only anchors are written, so the rectangles move at the next layout. The handle's two x
    // anchors are equal, which keeps its width at SizeDelta.x.
    float t = NormalizedValue();
    if (RectTransform* fill = FillRect.Get()) {
        fill->AnchorMin = {0, 0};
        fill->AnchorMax = {t, 1};
    }
    if (RectTransform* handle = HandleRect.Get()) {
        handle->AnchorMin = {t, 0};
        handle->AnchorMax = {t, 1};
    }
}

// ---------------------------------------------------------------------------------------------------------
// Dropdown

void Dropdown::SetValueWithoutNotify(int value) {
    // The size is cast before subtracting, so an empty list gives -1, raised to 0, rather than an
    // unsigned wrap. With three options, 7 becomes 2.
    int last = std::max(0, static_cast<int>(Options.size()) - 1);
    value_ = std::clamp(value, 0, last);
    RefreshShownValue();
}

void Dropdown::SetValue(int value) {
    int before = value_;
    SetValueWithoutNotify(value);
    if (value_ != before) OnValueChanged.Raise(value_);
}

void Dropdown::RefreshShownValue() {
    Text* caption = CaptionText.Get();
    if (!caption) return;
    auto index = static_cast<std::size_t>(value_);
    if (index < Options.size()) {
        if (caption->GetText() != Options[index]) caption->SetText(Options[index]);
    } else if (!caption->GetText().empty()) {
        caption->SetText({});
    }
}

void Dropdown::Show() {
    if (IsOpen() || !Object()) return;
    GameObject* self = Object();
    Canvas* canvas = nullptr;
    // Does not stop at the first canvas found: the last one met is the outermost, whose scale the
    // layout uses.
    for (GameObject* o = self; o; o = o->Parent())
        if (auto* c = o->GetComponent<Canvas>()) canvas = c;
    RectTransform* rect = Rect();
    if (!canvas || !rect) {
        Log::Warning("Widgets",
                     "Dropdown '" + self->Name + "' is not laid out in a canvas; its list cannot open");
        return;
    }
    Engine& engine = self->GetEngine();
    const float scale = canvas->ScaleFactor() > 0 ? canvas->ScaleFactor() : 1;
    const UiRect& at = rect->ScreenRect();
    const float rowHeight = at.Height / scale, width = at.Width / scale;
    const float height = rowHeight * static_cast<float>(Options.size());
    const float screenHeight = canvas->PixelSize().y / scale;
    // Top edge of the list in canvas units from the bottom of the screen: under the dropdown, or over
    // it when it would run off the bottom, and never above the top of the screen.
    float top = at.Y / scale;
    // For example, at scale 1 a dropdown at Y 100, 40 high, with five rows needs 200 below it, so
    // top becomes 340 and the list spans 140 to 340. A list taller than the screen starts at the
    // bottom edge.
    if (top - height < 0) top = std::min((at.Y + at.Height) / scale + height, std::max(screenHeight, height));

    GameObject* root = engine.CreateObject(self->Name + " List");
    auto* listCanvas = root->AddComponent<Canvas>();
    // The same scaling settings give the list the same scale factor, so sizes computed from the
    // dropdown's canvas match it on screen.
    listCanvas->ReferenceResolution = canvas->ReferenceResolution;
    listCanvas->MatchWidthOrHeight = canvas->MatchWidthOrHeight;
    listCanvas->SortOrder = ListSortOrder;
    root->AddComponent<DropdownList>()->Owner = this;

    GameObject* panel = engine.CreateObject("Panel", root);
    panel->AddComponent<RectTransform>()->SetAnchored({0, 0}, {at.X / scale, top}, {width, height}, {0, 1});
    const Text* caption = CaptionText.Get();
    for (std::size_t i = 0; i < Options.size(); ++i) {
        GameObject* item = engine.CreateObject("Item " + std::to_string(i), panel);
        item->AddComponent<RectTransform>()->SetAnchored({0, 1}, {0, -rowHeight * static_cast<float>(i)},
                                                         {width, rowHeight}, {0, 1});
        auto* background = item->AddComponent<Image>();
        background->Color = static_cast<int>(i) == value_ ? SelectedItemColor : ItemColor;
        auto* button = item->AddComponent<Button>();
        button->TargetGraphic = background;
        // Holds a Ref rather than a raw pointer, since the dropdown can be destroyed while its
        // list is still up.
        button->OnClick.Subscribe([owner = Ref<Dropdown>(this), index = static_cast<int>(i)] {
            if (!owner) return;
            owner->SetValue(index);
            owner->Hide();
        });
        GameObject* labelObject = engine.CreateObject("Text", item);
        labelObject->AddComponent<RectTransform>()->Stretch(12, 0, 12, 0);
        auto* label = labelObject->AddComponent<Text>();
        label->SetText(Options[i]);
        label->Alignment = TextAnchor::MiddleLeft;
        label->Wrap = false;
        if (caption) {
            label->FontSize = caption->FontSize;
            label->Color = caption->Color;
            label->Bold = caption->Bold;
        }
    }
    list_ = root;
    open_ = true;
}

void Dropdown::Hide() {
    if (!open_) return;
    open_ = false;
    if (GameObject* list = list_.Get()) list->GetEngine().Destroy(list);
    // Destruction waits for the end of the frame step; dropping the reference now lets Show build
    // a new list at once.
    list_.Reset();
}

// ---------------------------------------------------------------------------------------------------------
// InputField

std::string InputField::Filter(const std::string& text) const {
    std::string out;
    out.reserve(text.size());
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t start = pos;
        char32_t cp = Utf8::Next(text, pos);
        // The limit counts kept code points, not bytes or dropped characters: with limit 3,
        // IntegerNumber turns "1a-23" into "123".
        if (CharacterLimit > 0 && count >= static_cast<std::size_t>(CharacterLimit)) break;
        if (ContentType == InputContentType::IntegerNumber) {
            bool digit = cp >= '0' && cp <= '9';
            if (!digit && !(cp == '-' && out.empty())) continue;
        } else {
            // A genuine U+FFFD takes three bytes in UTF-8, while a malformed sequence skips one,
            // so the length tells them apart.
            bool malformed = cp == Utf8::Replacement && pos - start == 1;
            if (malformed || cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) continue;
        }
        out.append(text, start, pos - start);
        ++count;
    }
    return out;
}

void InputField::SetTextWithoutNotify(std::string text) {
    text_ = Filter(text);
    RefreshShown();
}

void InputField::SetText(std::string text) {
    std::string filtered = Filter(text);
    if (filtered == text_) return;
    text_ = std::move(filtered);
    RefreshShown();
    OnValueChanged.Raise(text_);
}

void InputField::RefreshShown() {
    if (Text* shown = TextComponent.Get(); shown && shown->GetText() != text_) shown->SetText(text_);
    Text* placeholder = Placeholder.Get();
    GameObject* placeholderObject = placeholder ? placeholder->Object() : nullptr;
    // Never hide the field itself or its text when the placeholder shares their object.
    if (!placeholderObject || placeholderObject == Object() ||
        (TextComponent && TextComponent->Object() == placeholderObject))
        return;
    if (placeholderObject->ActiveSelf() != text_.empty()) placeholderObject->SetActive(text_.empty());
}

void InputField::Focus() {
    focused_ = true;
}

void InputField::Blur() {
    if (!focused_) return;
    // Cleared before the event, so a handler that calls Blur again does not raise OnEndEdit twice.
    focused_ = false;
    OnEndEdit.Raise(text_);
}

} // namespace engine
