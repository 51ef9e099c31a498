// The main menu's scene: the title art over the city, the top bar, play, and the menu's other buttons.
#pragma once

namespace engine {
class Engine;
}

namespace content {

void BuildMainMenuScene(engine::Engine& e);

} // namespace content
