// Small pieces shared by the menu screens' bar and popups: localised labels and the wallet's icons.
#pragma once

#include "content/ui/Look.h"

namespace content::menus {

// The label shows the active language's word `id`; the text it was made with is the English word,
// shown until the language manager is there.
engine::Text* Say(engine::Text* label, const char* id);
// The same for a button's label (its child "Text").
engine::Button* Say(engine::Button* button, const char* id);

// An image that only draws: presses go through it.
engine::Image* AddPicture(engine::GameObject* o, engine::Vec4 color,
                          engine::ImageShape shape = engine::ImageShape::Rectangle, float radius = 14);

// A gold coin with its rim, `size` across, centred at `position` from `anchor`.
void MakeCoinIcon(engine::Engine& e, engine::GameObject* parent, engine::Vec2 anchor, engine::Vec2 position,
                  float size);
// A diamond: a square standing on its point.
void MakeDiamondIcon(engine::Engine& e, engine::GameObject* parent, engine::Vec2 anchor,
                     engine::Vec2 position, float size);
// A lightning bolt of three strokes, `size` tall.
void MakeBoltIcon(engine::Engine& e, engine::GameObject* parent, engine::Vec2 anchor, engine::Vec2 position,
                  float size);

} // namespace content::menus
