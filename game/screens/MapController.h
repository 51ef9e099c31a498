// On every city map of the mission screen: its mission-group buttons change the group, and its optional
// "Soon" text is stretched across the screen.
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"

namespace game {

class LevelsManager;

class MapController : public engine::Behaviour {
public:
    engine::Ref<LevelsManager> LevelsMngr;  // start: the campaign manager of the services object
    engine::Ref<engine::Canvas> MainCanvas; // start: the canvas of the object tagged MainCanvasTag
    engine::Ref<engine::Text> Soon;         // content, optional: the "coming soon" label of a city

    // Takes the manager and the canvas; gives Soon the screen's width (in canvas units) and 100 units of
    // height, centred across the screen when the text is anchored at the map's left edge.
    void OnStart() override;
    // Selects the active city's group with that id, then asks for an interstitial.
    void ChangeMissionGroup(int id);
};

} // namespace game
