#include "game/common/Prefs.h"

#include "engine/core/Engine.h"

#include <charconv>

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

bool KeepAsideIfNot(engine::KeyValueStore& store, std::string_view key, StoredType type) {
    if (!store.HasKey(key)) return false;
    // A typed read gives its default for a value of another type: two defaults tell the type.
    const bool isInt = store.GetInt(key, 0) == store.GetInt(key, 1);
    const bool isFloat = store.GetFloat(key, 0) == store.GetFloat(key, 1);
    if ((type == StoredType::Int && isInt) || (type == StoredType::Float && isFloat) ||
        (type == StoredType::String && !isInt && !isFloat))
        return false;
    std::string text;
    if (isInt) {
        text = std::to_string(store.GetInt(key));
    } else if (isFloat) {
        char buffer[32];
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, store.GetFloat(key));
        text.assign(buffer, error == std::errc{} ? end : buffer);
    } else {
        text = store.GetString(key);
    }
    KeepAside(store, key, text);
    return true;
}

} // namespace game
