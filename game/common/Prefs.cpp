#include "game/common/Prefs.h"

#include "engine/core/Engine.h"

namespace game {

engine::KeyValueStore& Prefs() {
    return engine::Engine::Current().Prefs();
}

std::string KeepAside(engine::KeyValueStore& store, std::string_view key, std::string_view text) {
    const std::string base = std::string(key) + ".unreadable";
    for (int n = 1;; ++n) {
        std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
        if (!store.HasKey(aside)) {
            store.SetString(aside, text);
            return aside;
        }
        // A copy kept as something other than a string still counts as taken.
        if (store.GetString(aside, "\x01") == text && store.GetString(aside, "\x02") == text) return aside;
    }
}

} // namespace game
