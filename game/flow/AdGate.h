// What the ads need to know of a scene without reaching into it: whether a moment holds them back.
#pragma once

#include "engine/core/Engine.h"

namespace game {

// Put on the one behaviour of a scene that can hold the game's own ads back (the play screen, while its
// bullet camera runs); the ads find it by type.
class AdGate : public engine::Behaviour {
public:
    // True while no ad of the game may show.
    virtual bool HoldsAds() const = 0;
};

} // namespace game
