#include "game/common/Prefs.h"

#include "engine/core/Engine.h"

namespace game {

engine::KeyValueStore& Prefs() {
    return engine::Engine::Current().Prefs();
}

} // namespace game
