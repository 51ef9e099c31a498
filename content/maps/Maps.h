// The city maps of the mission screen, one template per city of the catalogue at "Maps/" + the city's
// name: the streets, water, parks and districts of the city drawn in the shared look, one button per
// mission group (wired to the map's MapController with the group's Id) and, for a city still closed, a
// "Soon" band across the screen.
#pragma once

#include "engine/core/Engine.h"

#include <string>
#include <string_view>
#include <vector>

namespace content::maps {

inline constexpr const char* MapsPathPrefix = "Maps/";
inline std::string MapPath(std::string_view cityName) {
    return MapsPathPrefix + std::string(cityName);
}

// The map card's place under the map's root, which stretches over its parent (the screen's map layer,
// whose bottom-left corner is the screen's): anchored at the bottom-left corner, in canvas units. The
// mission screen's map window, which cuts the maps sliding through it, has the same place.
inline constexpr float CardLeft = 20, CardBottom = 20, CardWidth = 860, CardHeight = 596;

// The cities that have a map, in catalogue order.
std::vector<std::string> MapCityNames();

// Registers every city's map template. A map's group buttons are named "Group" + Id + "Btn"; its groups
// (ids and names) are those of the running campaign's city of that name, else the catalogue's own two.
void RegisterMaps(engine::Engine& e);

} // namespace content::maps
