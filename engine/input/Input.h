// Input as the game reads it in a frame: touches, the raw axes, the keys, the mouse wheel and the
// screen size.
// Positions are screen pixels from the bottom-left corner, y up. On desktop the left mouse button is
// finger 0. Platform backends and the automation driver feed raw events; the frame step's first step
// turns the queued events into this frame's state.
#pragma once

#include "engine/core/FrameInput.h"
#include "engine/core/Math.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int FingerId = 0;
    TouchPhase Phase = TouchPhase::Began;
    Vec2 Position{0, 0};
    Vec2 DeltaPosition{0, 0}; // movement since the last frame
};

// Back is Escape on desktop and the back key on Android; Backspace and Return edit text fields; Space is
// the desktop's fire key; F11 switches the desktop window between full screen and windowed.
enum class Key { Back, Left, Right, Up, Down, A, D, W, S, Backspace, Return, Space, F11, Count };

struct RawInputEvent {
    enum class Type { FingerDown, FingerMove, FingerUp, FingerCancel, KeyDown, KeyUp, Text, Scroll };
    Type Kind;
    int Finger = 0;
    Vec2 Position{0, 0};
    engine::Key KeyCode = engine::Key::Back;
    std::string Text; // UTF-8, for Type::Text
    float Scroll = 0; // wheel notches, positive away from the player (up), for Type::Scroll
};

// What the accessors below report is the game's input. While an overlay stands over the whole game (a
// full-screen ad, the store's purchase dialog) it takes the input instead: see TakeForOverlay.
class InputState final : public FrameInput {
public:
    InputState();

    // Called by the platform or the driver at any time; applied at the next frame step.
    void Queue(const RawInputEvent& e) { queued_.push_back(e); }
    // Step 1 of the frame step: ends last frame's ended touches, then applies the queued events. A touch
    // that begins and ends within one frame reads Began in it and Ended in the next.
    void BeginFrame() override;

    int TouchCount() const { return static_cast<int>(gameTouches_.size()); }
    const Touch& GetTouch(int index) const { return gameTouches_[static_cast<size_t>(index)]; }
    const std::vector<Touch>& Touches() const { return gameTouches_; }

    bool GetKey(Key k) const { return held_[Index(k)] && !OverlaysKey(k); }
    bool GetKeyDown(Key k) const { return down_[Index(k)] && !OverlaysKey(k); }
    bool GetKeyUp(Key k) const { return up_[Index(k)] && !OverlaysKey(k); }

    // UTF-8 text typed in this frame (for the focused text field).
    const std::string& TypedText() const { return HiddenFrame() ? none_ : typed_; }

    // Mouse-wheel notches turned in this frame, positive up (away from the player); fractions come
    // from smooth wheels and touchpads. 0 in a frame without wheel events.
    float ScrollDelta() const { return HiddenFrame() ? 0 : scroll_; }

    // "Horizontal": -1 for A or Left, +1 for D or Right; "Vertical": -1 for S or Down, +1 for W or Up.
    // Unknown names read 0.
    float GetAxisRaw(std::string_view axis) const;

    Vec2 ScreenSize() const { return screenSize_; }
    void SetScreenSize(Vec2 size) { screenSize_ = size; }

    // Forgets every touch, key, wheel turn and queued event.
    void Reset();

    // An overlay over the whole game takes the input, at once, until its GiveBack (calls nest): the game
    // reads no touch, key, axis, typed text or wheel turn meanwhile. What was down when it was taken, or
    // went down while it was up, stays the overlay's until it is lifted, so that no part of it (the end
    // of the tap that closed an ad, the release of a back key pressed under it) reaches the game later.
    // A touch the game was following simply goes from its list, as after a Reset.
    void TakeForOverlay();
    void GiveBack();
    bool TakenByOverlay() const { return overlays_ > 0; }
    // Every touch of the frame, the overlay's too: for the UI, which routes a press to the topmost control
    // under it (the overlay's, when it covers the screen).
    const std::vector<Touch>& AllTouches() const { return touches_; }
    // The finger belongs to an overlay (see TakeForOverlay).
    bool IsOverlayTouch(int fingerId) const;
    // A key went down this frame, whoever the input belongs to: for the window's own keys (full screen).
    bool GetKeyDownUnfiltered(Key k) const { return down_[Index(k)]; }

private:
    static size_t Index(Key k) { return static_cast<size_t>(k); }
    void Apply(const RawInputEvent& e);
    Touch* FindTouch(int finger);
    bool OverlaysKey(Key k) const { return overlays_ > 0 || overlayKeys_[Index(k)]; }
    // Typing and the wheel have no "until lifted": a frame that an overlay had its part in keeps them all.
    bool HiddenFrame() const { return overlays_ > 0 || overlayFrame_; }
    // Everything down now becomes the overlay's.
    void Claim();
    void ListGameTouches();

    std::vector<RawInputEvent> queued_;
    std::vector<RawInputEvent> applying_;
    std::vector<Touch> touches_;
    std::vector<Touch> gameTouches_; // touches_ without the overlay's
    static constexpr size_t KeyCount = static_cast<size_t>(Key::Count);
    std::array<bool, KeyCount> held_{}, down_{}, up_{};
    Vec2 screenSize_{1280, 720};
    std::string typed_;
    float scroll_ = 0;
    int overlays_ = 0;
    bool overlayFrame_ = false;
    std::vector<int> overlayFingers_;
    std::array<bool, KeyCount> overlayKeys_{};
    static inline const std::string none_;
};

} // namespace engine
