/*
 * Turns queued raw events into one frame's view of touches, keys, text and scrolling, and splits
 * it between the game and overlays. BeginFrame ages the last frame's state, swaps the queues, then
 * applies each event or holds it back. While overlays are open, Claim marks the current touches
 * and keys as theirs. The game's touch list holds copies, so ListGameTouches must run again after
 * touches or claims change.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <cmath>

namespace engine {

InputState::InputState() {
    queued_.reserve(64);
    applying_.reserve(64);
    touches_.reserve(10);
    gameTouches_.reserve(10);
    overlayFingers_.reserve(10);
}

// An ended touch stays listed until the next BeginFrame, so a finger that lifts and presses again
// within a frame can have two entries; only the live one is found.
Touch* InputState::FindTouch(int finger) {
    for (auto& t : touches_)
        if (t.FingerId == finger && t.Phase != TouchPhase::Ended && t.Phase != TouchPhase::Canceled)
            return &t;
    return nullptr;
}

void InputState::BeginFrame() {
    std::erase_if(touches_, [](const Touch& t) {
        return t.Phase == TouchPhase::Ended || t.Phase == TouchPhase::Canceled;
    });
    // A lifted finger or key is nobody's any more: its next press goes to whoever has the input then.
    std::erase_if(overlayFingers_, [this](int finger) { return !FindTouch(finger); });
    // held_ still has the last frame's final state here, so a key released in that frame stays
    // claimed through its release and is let go only now.
    for (size_t k = 0; k < KeyCount; ++k)
        overlayKeys_[k] = overlayKeys_[k] && held_[k];
    overlayFrame_ = overlays_ > 0;
    for (auto& t : touches_) {
        t.Phase = TouchPhase::Stationary;
        t.DeltaPosition = {0, 0};
    }
    down_.fill(false);
    typed_.clear();
    scroll_ = 0;
    up_.fill(false);
    // Swap so that events queued by handlers during this frame wait for the next one.
    std::swap(queued_, applying_);
    using T = RawInputEvent::Type;
    auto isFinger = [](const RawInputEvent& e) {
        return e.Kind != T::KeyDown && e.Kind != T::KeyUp && e.Kind != T::Scroll;
    };
    for (const auto& e : applying_) {
        // A touch that begins in this frame reads Began for the whole frame, even when the finger is
        // already up again: its end, and whatever that finger does after, wait for the next frame.
        bool held = isFinger(e) && std::any_of(queued_.begin(), queued_.end(), [&](const RawInputEvent& q) {
                        return isFinger(q) && q.Finger == e.Finger;
                    });
        // With a down and an up queued together, the down is applied and reads Began, while the up
        // goes back into queued_ and ends the touch in the next frame.
        if (!held && (e.Kind == T::FingerUp || e.Kind == T::FingerCancel)) {
            const Touch* t = FindTouch(e.Finger);
            held = t && t->Phase == TouchPhase::Began;
        }
        if (held)
            queued_.push_back(e);
        else
            Apply(e);
    }
    applying_.clear();
    if (overlays_ > 0)
        Claim();
    else
        ListGameTouches();
}

void InputState::TakeForOverlay() {
    ++overlays_;
    overlayFrame_ = true;
    Claim();
}

// Fingers and keys already claimed stay claimed until they are released, so a press that closes an
// overlay does not turn into one for the game.
void InputState::GiveBack() {
    if (overlays_ > 0) --overlays_;
    ListGameTouches();
}

bool InputState::IsOverlayTouch(int fingerId) const {
    return std::find(overlayFingers_.begin(), overlayFingers_.end(), fingerId) != overlayFingers_.end();
}

void InputState::Claim() {
    for (const Touch& t : touches_)
        if (!IsOverlayTouch(t.FingerId)) overlayFingers_.push_back(t.FingerId);
    // down_ and up_ count too, since a key pressed and released within one frame is no longer in
    // held_.
    for (size_t k = 0; k < KeyCount; ++k)
        overlayKeys_[k] = overlayKeys_[k] || held_[k] || down_[k] || up_[k];
    ListGameTouches();
}

void InputState::ListGameTouches() {
    gameTouches_.clear();
    for (const Touch& t : touches_)
        if (!IsOverlayTouch(t.FingerId)) gameTouches_.push_back(t);
}

void InputState::Apply(const RawInputEvent& e) {
    using T = RawInputEvent::Type;
    switch (e.Kind) {
    case T::FingerDown: {
        if (FindTouch(e.Finger)) break; // a second down of a held finger is noise
        touches_.push_back({e.Finger, TouchPhase::Began, e.Position, {0, 0}});
        break;
    }
    case T::FingerMove: {
        Touch* t = FindTouch(e.Finger);
        if (!t) break;
        // Adds up over the frame: moves from 10 to 13 to 18 give 8.
        t->DeltaPosition += e.Position - t->Position;
        t->Position = e.Position;
        // A touch that began in this frame reports Began until the next frame.
        if (t->Phase != TouchPhase::Began) t->Phase = TouchPhase::Moved;
        break;
    }
    case T::FingerUp:
    case T::FingerCancel: {
        Touch* t = FindTouch(e.Finger);
        if (!t) break;
        t->DeltaPosition += e.Position - t->Position;
        t->Position = e.Position;
        t->Phase = e.Kind == T::FingerUp ? TouchPhase::Ended : TouchPhase::Canceled;
        break;
    }
    case T::Text:
        typed_ += e.Text;
        break;
    case T::Scroll:
        if (std::isfinite(e.Scroll)) scroll_ += e.Scroll;
        break;
    case T::KeyDown:
        // Only a change from up to down counts, so a repeated KeyDown of a held key does not set
        // down_ again.
        if (!held_[Index(e.KeyCode)]) down_[Index(e.KeyCode)] = true;
        held_[Index(e.KeyCode)] = true;
        break;
    case T::KeyUp:
        if (held_[Index(e.KeyCode)]) up_[Index(e.KeyCode)] = true;
        held_[Index(e.KeyCode)] = false;
        break;
    }
}

float InputState::GetAxisRaw(std::string_view axis) const {
    auto pair = [&](Key neg1, Key neg2, Key pos1, Key pos2) {
        // Opposite keys cancel to 0, and both keys of one side together still give 1, not 2.
        float v = 0;
        if (GetKey(neg1) || GetKey(neg2)) v -= 1;
        if (GetKey(pos1) || GetKey(pos2)) v += 1;
        return v;
    };
    if (axis == "Horizontal") return pair(Key::A, Key::Left, Key::D, Key::Right);
    if (axis == "Vertical") return pair(Key::S, Key::Down, Key::W, Key::Up);
    return 0;
}

// overlays_ is left as it is, so an overlay that is still open must still call GiveBack.
void InputState::Reset() {
    queued_.clear();
    touches_.clear();
    gameTouches_.clear();
    overlayFingers_.clear();
    overlayKeys_.fill(false);
    held_.fill(false);
    down_.fill(false);
    typed_.clear();
    scroll_ = 0;
    up_.fill(false);
}

} // namespace engine
