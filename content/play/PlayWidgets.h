// Small pieces of the play screen's HUD and effects that the engine's widgets do not cover: the zoom
// slider's vertical handling, the row the clip icons stand in, the scope picture kept square, and the
// blood splash that fades away.
#pragma once

#include "engine/core/Engine.h"
#include "engine/render/Render.h"
#include "engine/ui/Widgets.h"

#include <memory>
#include <vector>

namespace content::play {

// Drives a Slider along the vertical: a finger that lands on the slider's rectangle moves the value with
// its height over Track (the bottom is MinValue, the top MaxValue) until it is lifted; the fill grows
// up from the bottom and the handle sits at the value, whoever set it (a drag, the wheel, a script).
// The slider's own graphics take no presses, so the engine's horizontal handling never moves it.
class VerticalSlider : public engine::Behaviour {
public:
    engine::Ref<engine::Slider> Target;          // on this object
    engine::Ref<engine::RectTransform> Track;    // the height a drag spans
    engine::Ref<engine::RectTransform> Fill;     // stretched from the bottom to the value
    engine::Ref<engine::RectTransform> Handle;   // placed at the value
    engine::Ref<engine::Text> Readout;           // the magnification, e.g. "2.5x"

    static constexpr int NoFinger = -1;
    int Finger() const { return finger_; }

    void OnUpdate() override;
    // Places the fill, the handle and the readout at the slider's value.
    void Refresh();

private:
    int finger_ = NoFinger;
    float shown_ = -1e30f;
};

// Lays out the children of its UI object in rows of at most PerRow, right-aligned at the bottom right
// of the object: the first child leftmost, so the spent cartridges gather on the right.
class IconRow : public engine::Behaviour {
public:
    engine::Vec2 IconSize{16, 48};
    float Gap = 6;
    int PerRow = 15;
    // A backing behind the rows (a sibling drawn before them), sized to them plus Padding on every side
    // and hidden while there are none.
    engine::Ref<engine::RectTransform> Backing;
    float Padding = 12;

    void OnUpdate() override { Arrange(); }
    void Arrange();
};

// A frame around a camera's picture-in-picture: its UI object follows the camera's viewport (on a canvas
// filling the screen) and its child "Border" shows exactly while the camera is enabled.
class CameraFrame : public engine::Behaviour {
public:
    engine::Ref<engine::Camera> Source;
    float Thickness = 3; // canvas units outside the picture

    void OnUpdate() override;
};

// Keeps its UI object a square as tall as its parent, centred (the scope picture between its bars).
class FitSquare : public engine::Behaviour {
public:
    void OnUpdate() override;
};

// A blood splash: every renderer under it fades out over Lifetime seconds of game time (each holds a
// material of its own), then the splash destroys itself.
class BloodSplash : public engine::Behaviour {
public:
    float Lifetime = 2;
    float Age = 0;

    void OnCreate() override;
    void OnUpdate() override;

private:
    std::vector<engine::Material*> materials_;
    std::vector<float> alphas_;
};

} // namespace content::play
