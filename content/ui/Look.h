// The shared look of every screen: palette, text sizes and the builders of the common pieces (canvas,
// panels, buttons, labels, bars, sliders), so that all screens read as one game.
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"

#include <string>

namespace content::ui {

using engine::GameObject;
using engine::Vec2;
using engine::Vec4;

// Colours, RGBA 0..1.
namespace Palette {
inline constexpr Vec4 Night{0.055f, 0.071f, 0.098f, 1};                 // screen backgrounds
inline constexpr Vec4 Dusk{0.110f, 0.137f, 0.180f, 1};                  // panels
inline constexpr Vec4 Slate{0.176f, 0.212f, 0.267f, 1};                 // raised surfaces, bar tracks
inline constexpr Vec4 Teal{38 / 255.0f, 157 / 255.0f, 149 / 255.0f, 1}; // the accent ("on")
inline constexpr Vec4 TealDark{0.098f, 0.420f, 0.400f, 1};
inline constexpr Vec4 Amber{0.957f, 0.694f, 0.180f, 1}; // coins, highlights
inline constexpr Vec4 Ruby{0.851f, 0.255f, 0.275f, 1};  // danger, close
inline constexpr Vec4 Ice{0.400f, 0.780f, 0.960f, 1};   // diamonds
inline constexpr Vec4 Bone{0.937f, 0.925f, 0.894f, 1};  // main text
inline constexpr Vec4 Fog{0.620f, 0.663f, 0.710f, 1};   // secondary text
inline constexpr Vec4 Shade{0, 0, 0, 0.6f};             // dimming behind popups
} // namespace Palette

// A colour of the palette at another opacity.
inline constexpr Vec4 WithAlpha(Vec4 c, float a) {
    return {c.r, c.g, c.b, a};
}

// Text sizes in canvas units (reference 1280x720).
namespace TextSize {
inline constexpr float Hero = 96;
inline constexpr float Title = 44;
inline constexpr float Heading = 32;
inline constexpr float Body = 24;
inline constexpr float Small = 18;
} // namespace TextSize

enum class ButtonStyle { Primary, Secondary, Danger, Ghost };

// Anchor points.
inline constexpr Vec2 Center{0.5f, 0.5f};
inline constexpr Vec2 Top{0.5f, 1};
inline constexpr Vec2 Bottom{0.5f, 0};
inline constexpr Vec2 TopLeft{0, 1};
inline constexpr Vec2 TopRight{1, 1};
inline constexpr Vec2 BottomLeft{0, 0};
inline constexpr Vec2 BottomRight{1, 0};

// A screen-filling canvas at the reference resolution.
GameObject* MakeCanvas(engine::Engine& e, std::string name = "Canvas", int sortOrder = 0);
// An empty UI object placed at an anchor of its parent (pivot defaults to the anchor itself).
GameObject* MakeRect(engine::Engine& e, GameObject* parent, std::string name, Vec2 anchor, Vec2 position,
                     Vec2 size);
GameObject* MakeRect(engine::Engine& e, GameObject* parent, std::string name, Vec2 anchor, Vec2 position,
                     Vec2 size, Vec2 pivot);
// A UI object filling its parent, inset by the margins.
GameObject* MakeFill(engine::Engine& e, GameObject* parent, std::string name, float left = 0,
                     float bottom = 0, float right = 0, float top = 0);

engine::Image* AddImage(GameObject* o, Vec4 color, engine::ImageShape shape = engine::ImageShape::Rectangle,
                        float cornerRadius = 14);
engine::Text* AddText(GameObject* o, std::string text, float size = TextSize::Body,
                      Vec4 color = Palette::Bone,
                      engine::TextAnchor alignment = engine::TextAnchor::MiddleCenter, bool bold = false);

// A label object: text in a rectangle.
engine::Text* MakeLabel(engine::Engine& e, GameObject* parent, std::string name, std::string text,
                        Vec2 anchor, Vec2 position, Vec2 size, float fontSize = TextSize::Body,
                        Vec4 color = Palette::Bone,
                        engine::TextAnchor alignment = engine::TextAnchor::MiddleCenter, bool bold = false);

// A rounded button with a centred label (child "Text").
engine::Button* MakeButton(engine::Engine& e, GameObject* parent, std::string name, std::string label,
                           Vec2 anchor, Vec2 position, Vec2 size, ButtonStyle style = ButtonStyle::Primary,
                           float fontSize = TextSize::Body);

// A progress bar: a rounded track (the object) with a horizontally filled child "Fill"; returns the fill.
engine::Image* MakeBar(engine::Engine& e, GameObject* parent, std::string name, Vec2 anchor, Vec2 position,
                       Vec2 size, Vec4 fillColor = Palette::Teal);

// A horizontal slider with a track, a fill ("Fill Area/Fill") and a round handle ("Handle Slide
// Area/Handle").
engine::Slider* MakeSlider(engine::Engine& e, GameObject* parent, std::string name, Vec2 anchor,
                           Vec2 position, Vec2 size, float minValue = 0, float maxValue = 1, float value = 0);

// A popup: a dimming layer over the whole screen with a rounded panel in the middle, its title on top and
// a round close button in the corner (child "Panel/CloseBtn"). Returns the panel.
GameObject* MakePopupPanel(engine::Engine& e, GameObject* parent, std::string name, std::string title,
                           Vec2 size);

} // namespace content::ui
